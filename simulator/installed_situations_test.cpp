#include "simulator/installed_situations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/file_helpers.h"
#include "foundation/text_conversions.h"
#include "platform/core/folders.h"
#include "platform/core/streams.h"
#include "simulator/testing/content_fixtures.h"

namespace {

class InstalledSituationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetObjectHeaderReader(&FakeHeaderReader);
    SetInstalledContentLog([](const std::string&) {});
    static int n = 0;
    Root = GetTempDirectory() + "situations" + std::to_string(++n) + "/";
    for (const char* folder : {"boats/Motor", "boats/Sail", "sceneries/Bay", "demos", "data/predefined", "data/rec"})
      ForceDirectoryPath(Root + folder);
    Write("boats/Motor/motor.shp", std::string(Motorboat) + "|Motor boat");
    Write("boats/Sail/sail.shp", std::string(Sailboat) + "|Sail boat");
    Write("sceneries/Bay/scenery.scn", std::string(Bay) + "|Test bay");
  }
  void TearDown() override {
    SetObjectHeaderReader(nullptr);
    SetInstalledContentLog(nullptr);
    SetLanguage(lngEnglish);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(Root + name, std::ios::binary) << text; }
  // A situation of a boat and a scenery with an English description.
  void Situation(const std::string& name, const std::string& boat, const std::string& scenery,
                 const std::string& description, const std::string& more = "") {
    Write(name, "[Boat]\r\nGUID=" + boat + "\r\n\r\n[Scenery]\r\nGUID=" + scenery +
                    "\r\n\r\n[Description]\r\nEnglish=" + description + "\r\n\r\n" + more);
  }
  std::unique_ptr<TInstalledSituations> Catalogue() {
    return std::make_unique<TInstalledSituations>(Root + "data/default.ini", Root + "sceneries/", Root + "boats/",
                                                  TSituationSource{Root + "demos/", "*.ini"},
                                                  TSituationSource{Root + "data/", "save????.ini"},
                                                  TSituationSource{Root + "data/predefined", "*.ini"});
  }
  std::string Root;
};

TEST_F(InstalledSituationsTest, EachFolderFillsItsKindInReverseSearchOrder) {
  Situation("data/default.ini", Motorboat, Bay, "Where I stopped");
  Situation("demos/harbour.ini", Motorboat, Bay, "Harbour demo");
  Situation("data/save0001.ini", Motorboat, Bay, "First save");
  Situation("data/save0002.ini", Sailboat, Bay, "Second save");
  Situation("data/save1.ini", Motorboat, Bay, "Not a saved name");
  Situation("data/multiplayer.ini", Motorboat, Bay, "Not a saved name either");
  Situation("data/predefined/calm.ini", Motorboat, Bay, "Calm morning");
  Situation("data/predefined/storm.ini", Sailboat, Bay, "Storm");

  auto catalogue = Catalogue();
  ASSERT_NE(catalogue->LastSituation(), nullptr);
  EXPECT_EQ(catalogue->LastSituation()->Kind, skLastSituation);
  EXPECT_EQ(catalogue->LastSituation()->Description, "Where I stopped");

  struct Row {
    TSituationKind Kind;
    std::vector<std::string> Descriptions;
  } rows[] = {
      {skDemonstration, {"Harbour demo"}},
      {skSavedSituation, {"Second save", "First save"}},
      {skPredefinedSituation, {"Storm", "Calm morning"}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(catalogue->GetCount(row.Kind), static_cast<int>(row.Descriptions.size())) << int(row.Kind);
    for (size_t i = 0; i < row.Descriptions.size(); ++i) {
      TInstalledSituation* s = catalogue->GetItem(row.Kind, static_cast<int>(i));
      EXPECT_EQ(s->Description, row.Descriptions[i]);
      EXPECT_EQ(s->Kind, row.Kind);
    }
  }
  TInstalledSituation* storm = catalogue->GetItem(skPredefinedSituation, 0);
  EXPECT_EQ(storm->FileName, Root + "data/predefined/storm.ini");
  EXPECT_EQ(storm->FirstBoatName(), "Sail boat");
  EXPECT_EQ(storm->SceneryName, "Test bay");
  EXPECT_EQ(GUIDToStr(storm->Scenery), Bay);
  EXPECT_GT(storm->Date, 40000.0);  // a date of this century
  EXPECT_TRUE(catalogue->Rejected().empty());

  EXPECT_EQ(catalogue->GetCount(skLastSituation), 0);
  EXPECT_THROW(catalogue->GetItem(skSavedSituation, 2), EListError);
  EXPECT_THROW(catalogue->GetItem(7, 0), EListError);
}

TEST_F(InstalledSituationsTest, NoFilesGiveAnEmptyCatalogue) {
  auto catalogue = std::make_unique<TInstalledSituations>(
      Root + "data/default.ini", Root + "sceneries/", Root + "boats/", TSituationSource{Root + "missing/", "*.ini"},
      TSituationSource{"", "save????.ini"}, TSituationSource{Root + "data/predefined", "*.ini"});
  EXPECT_EQ(catalogue->LastSituation(), nullptr);
  for (TSituationKind kind : {skDemonstration, skSavedSituation, skPredefinedSituation})
    EXPECT_EQ(catalogue->GetCount(kind), 0);
  // Without boats and sceneries folders a situation that names none still
  // loads; one that names a boat does not.
  Situation("data/save0001.ini", Zero, Zero, "Nothing installed");
  Situation("data/save0002.ini", Motorboat, Zero, "A boat");
  TInstalledSituations bare("", Root + "no-sceneries/", Root + "no-boats/", TSituationSource{},
                            TSituationSource{Root + "data/", "save????.ini"}, TSituationSource{});
  ASSERT_EQ(bare.GetCount(skSavedSituation), 1);
  EXPECT_EQ(bare.GetItem(skSavedSituation, 0)->Description, "Nothing installed");
}

TEST_F(InstalledSituationsTest, FilesThatCannotBeLoadedAreLeftOut) {
  ForceDirectoryPath(Root + "case/rec");
  Write("case/rec/one.rec", "recording");
  struct Case {
    const char* Name;
    std::string Text;
    const char* Reason;  // part of the kept reason
  } cases[] = {
      {"unknown boat", "[Boat]\r\nGUID=" + std::string(Unknown) + "\r\n", "boat {99999999"},
      {"unknown scenery", "[Scenery]\r\nGUID=" + std::string(Unknown) + "\r\n", "scenery {99999999"},
      {"missing recording",
       "[Replay]\r\nReplayCount=1\r\nBoatGUID0=" + std::string(Motorboat) + "\r\nFile0=rec\\gone.rec\r\n",
       "gone.rec"},
      {"recording without a file name", "[Replay]\r\nReplayCount=1\r\n", "does not exist"},
      {"unknown recorded boat",
       "[Replay]\r\nReplayCount=1\r\nBoatGUID0=" + std::string(Unknown) + "\r\nFile0=rec\\one.rec\r\n",
       "recorded boat {99999999"},
      // Only File0 exists: the second recording is missing, and the count
      // must not make the catalogue reserve room for two billion boats.
      {"huge recording count",
       "[Replay]\r\nReplayCount=2000000000\r\nBoatGUID0=" + std::string(Motorboat) + "\r\nFile0=rec/one.rec\r\n",
       "\"\" does not exist"},
      {"malformed GUID", "[Boat]\r\nGUID={not a guid}\r\n", "StrToGUID"},
      {"recording outside the folder",
       "[Replay]\r\nReplayCount=1\r\nBoatGUID0=" + std::string(Motorboat) + "\r\nFile0=/etc/passwd\r\n",
       "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Write("case/save0001.ini", c.Text);
    std::string reason;
    auto catalogue = std::make_unique<TInstalledSituations>("", Root + "sceneries/", Root + "boats/",
                                                            TSituationSource{}, TSituationSource{}, TSituationSource{});
    EXPECT_EQ(catalogue->ReadSituation(Root + "case/save0001.ini", skSavedSituation, reason), nullptr);
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
  }
  // Through the catalogue: the bad file is listed as rejected, the good one
  // stays.
  Write("data/save0001.ini", cases[0].Text);
  Situation("data/save0002.ini", Motorboat, Bay, "Fine");
  auto catalogue = Catalogue();
  ASSERT_EQ(catalogue->GetCount(skSavedSituation), 1);
  EXPECT_EQ(catalogue->GetItem(skSavedSituation, 0)->Description, "Fine");
  ASSERT_EQ(catalogue->Rejected().size(), 1u);
  EXPECT_EQ(catalogue->Rejected()[0].rfind(Root + "data/save0001.ini: ", 0), 0u) << catalogue->Rejected()[0];
}

TEST_F(InstalledSituationsTest, ZeroGUIDsMeanNoBoatAndNoScenery) {
  Situation("data/save0001.ini", Zero, Zero, "Empty water");
  Write("data/save0002.ini", "[Description]\r\nEnglish=No sections at all\r\n");
  auto catalogue = Catalogue();
  ASSERT_EQ(catalogue->GetCount(skSavedSituation), 2);
  for (int i = 0; i < 2; ++i) {
    TInstalledSituation* s = catalogue->GetItem(skSavedSituation, i);
    ASSERT_EQ(s->Boats.size(), 1u);
    EXPECT_EQ(GUIDToStr(s->Boats[0]), Zero);
    EXPECT_EQ(s->FirstBoatName(), "");
    EXPECT_EQ(GUIDToStr(s->Scenery), Zero);
    EXPECT_EQ(s->SceneryName, "");
  }
}

TEST_F(InstalledSituationsTest, RecordingsReplaceTheBoatsAndAppendTheirNames) {
  Write("data/rec/one.rec", "1");
  Write("data/rec/two.rec", "2");
  Situation("data/save0001.ini", Motorboat, Bay, "Race replay",
            "[Replay]\r\nReplayCount=2\r\nBoatGUID0=" + std::string(Sailboat) + "\r\nFile0=REC\\One.rec\r\nBoatGUID1=" +
                Zero + "\r\nFile1=rec/two.rec\r\n");
  auto catalogue = Catalogue();
  ASSERT_EQ(catalogue->GetCount(skSavedSituation), 1) << (catalogue->Rejected().empty() ? "" : catalogue->Rejected()[0]);
  TInstalledSituation* s = catalogue->GetItem(skSavedSituation, 0);
  ASSERT_EQ(s->Boats.size(), 2u);
  EXPECT_EQ(GUIDToStr(s->Boats[0]), Sailboat);
  EXPECT_EQ(GUIDToStr(s->Boats[1]), Zero);
  ASSERT_EQ(s->BoatNames.Count(), 3);
  EXPECT_EQ(s->BoatNames[0], "Motor boat");
  EXPECT_EQ(s->BoatNames[1], "Sail boat");
  EXPECT_EQ(s->BoatNames[2], "");
}

TEST_F(InstalledSituationsTest, DescriptionFallsBackToTheFirstLanguagePresent) {
  Write("data/save0001.ini", "[Description]\r\nDutch=Alleen Nederlands\r\n");
  Write("data/save0002.ini", "[Description]\r\nEnglish=Calm\r\nGerman=Ruhig\r\n");
  Write("data/save0003.ini", "[Boat]\r\nGUID=" + std::string(Motorboat) + "\r\n");
  struct Case {
    TLanguage Language;
    const char* Expected[3];  // save0003, save0002, save0001
  } cases[] = {
      {lngEnglish, {"", "Calm", "Alleen Nederlands"}},
      {lngGerman, {"", "Ruhig", "Alleen Nederlands"}},
      {lngDutch, {"", "Calm", "Alleen Nederlands"}},
  };
  for (const Case& c : cases) {
    SetLanguage(c.Language);
    auto catalogue = Catalogue();
    ASSERT_EQ(catalogue->GetCount(skSavedSituation), 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(catalogue->GetItem(skSavedSituation, i)->Description, c.Expected[i]) << int(c.Language) << " " << i;
  }
}

}  // namespace
