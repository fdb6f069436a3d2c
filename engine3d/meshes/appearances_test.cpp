/*
 * Checks how appearances and their lists react to changes of name, material and texture path, and
 * when they notify. The fixture connects a TListWatcher to both events of one list, so a test can
 * count change notices and read the sequence of transparency changes. Appearances added to a list
 * belong to it, while those tested alone live on the stack without a list. The texture tests set
 * paths to missing files and to small images written into a temporary directory.
 */
#include "engine3d/meshes/d3d_appearances.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/graphics/image_file.h"

namespace {

// Mid-grey, so it differs from the white material of a new appearance even when alpha is 1. The
// first SetMaterial with it therefore counts as a change.
D3DMATERIAL8 Material(float alpha, float power = 0) {
  D3DMATERIAL8 m{};
  m.Diffuse = {0.5f, 0.5f, 0.5f, alpha};
  m.Ambient = m.Diffuse;
  m.Power = power;
  return m;
}

// Records events instead of checking them. Transparencies keeps the values in order of arrival, so
// a test sees both how often the event fired and what it reported.
struct TListWatcher {
  void Changed(TObject*) { ++Changes; }
  void Transparency(TObject*, bool value) { Transparencies.push_back(value); }
  int Changes = 0;
  std::vector<bool> Transparencies;
};

class Appearances : public ::testing::Test {
 protected:
  void SetUp() override {
    List.OnChange = MakeDelegate<&TListWatcher::Changed>(&Watch);
    List.OnTransparencyChange = MakeDelegate<&TListWatcher::Transparency>(&Watch);
  }
  // The list owns the result and frees it, so a test deletes it only after taking it out or to
  // check that deletion itself.
  TD3DAppearance* Add(const std::string& name) {
    auto* a = new TD3DAppearance;
    a->SetName(name);
    List.Add(a);
    return a;
  }
  // Declared before List so that it is destroyed after it: List holds delegates that point here.
  TListWatcher Watch;
  TD3DAppearanceList List;
};

TEST(Appearance, NewAppearanceIsWhiteAndOpaque) {
  TD3DAppearance a;
  EXPECT_EQ(a.Material().Diffuse.r, 1);
  EXPECT_EQ(a.Material().Ambient.a, 1);
  EXPECT_EQ(a.Material().Specular.r, 0);
  EXPECT_EQ(a.Material().Power, 0);
  EXPECT_FALSE(a.Transparent());
  EXPECT_TRUE(a.Name().empty());
}

// The count is taken after Add, which raises a notice of its own. Of the two equal materials only
// the first gets past the bitwise comparison.
TEST_F(Appearances, EqualMaterialRaisesNoSecondNotification) {
  TD3DAppearance* a = Add("a");
  const int before = Watch.Changes;
  a->SetMaterial(Material(1));
  a->SetMaterial(Material(1));
  EXPECT_EQ(Watch.Changes, before + 1);
  a->SetMaterial(Material(1, 5));  // only Power differs
  EXPECT_EQ(Watch.Changes, before + 2);
}

// The limit is exactly 1: 0.999 is already transparent.
TEST_F(Appearances, TransparencyFollowsDiffuseAlpha) {
  const std::pair<float, bool> cases[] = {{0.999f, true}, {1.0f, false}, {0.0f, true}};
  for (const auto& [alpha, transparent] : cases) {
    TD3DAppearance a;
    a.SetMaterial(Material(alpha));
    EXPECT_EQ(a.Transparent(), transparent) << alpha;
  }
}

// The event reports the state of the whole list. Two opaque items leave it false and fire nothing,
// the glass item turns it true, and removing that item turns it back to false.
TEST_F(Appearances, ListTransparencyEventFiresOnChangesOnly) {
  Add("opaque1");
  Add("opaque2");
  EXPECT_TRUE(Watch.Transparencies.empty());
  TD3DAppearance* glass = Add("glass");
  glass->SetMaterial(Material(0.5f));
  ASSERT_EQ(Watch.Transparencies, (std::vector<bool>{true}));
  List.Remove(glass);
  EXPECT_EQ(Watch.Transparencies, (std::vector<bool>{true, false}));
  delete glass;  // Delete and Remove do not free
}

// A refused name must leave the old one in place, so b is still "Hull" after the exception. Once
// both names are empty, a search for "deck" finds nothing.
TEST_F(Appearances, NamesAreUniqueWithoutRegardToCase) {
  TD3DAppearance* a = Add("Deck");
  TD3DAppearance* b = Add("Hull");
  try {
    b->SetName("DECK");
    FAIL();
  } catch (const ED3DAppearanceError& e) {
    EXPECT_EQ(e.Message(), "TD3DAppearance.SetName: Duplicate appearance name");
  }
  EXPECT_EQ(b->Name(), "Hull");
  EXPECT_NO_THROW(a->SetName("DECK"));  // the only hit is itself
  EXPECT_NO_THROW(a->SetName(""));
  EXPECT_NO_THROW(b->SetName(""));  // empty names never conflict
  int32_t index = -1;
  EXPECT_FALSE(List.FindByName("deck", index));
}

// The destructor of an appearance removes it from its list, so the item behind it moves up to
// index 0.
TEST_F(Appearances, FreeingAnAppearanceTakesItOutOfItsList) {
  TD3DAppearance* a = Add("a");
  Add("b");
  delete a;
  ASSERT_EQ(List.GetCount(), 1);
  EXPECT_EQ(List.GetItem(0)->Name(), "b");
}

// Add first takes the item out of its former list, so it never has two owners. The second list
// frees it at the end of the test.
TEST_F(Appearances, AddingMovesBetweenLists) {
  TD3DAppearance* a = Add("a");
  TD3DAppearanceList other;
  other.Add(a);
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_EQ(other.GetCount(), 1);
  EXPECT_EQ(a->List(), &other);
}

// The copied list holds objects of its own, and it becomes transparent through the copied alpha of
// 0.5.
TEST_F(Appearances, AssignCopiesInOrder) {
  Add("a")->SetMaterial(Material(0.5f));
  Add("b");
  TD3DAppearanceList copy;
  copy.Assign(List);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetItem(0)->Name(), "a");
  EXPECT_TRUE(MaterialsEqual(copy.GetItem(0)->Material(), Material(0.5f)));
  EXPECT_TRUE(copy.Transparent());
  EXPECT_NE(copy.GetItem(0), List.GetItem(0));
}

// Materials are compared as bytes, so 3 and 3.0001 differ, and so do 0.0 and -0.0, which compare
// equal as floats but have different sign bits. The path needs no existing file.
TEST_F(Appearances, FindByMaterialComparesBitsAndPathWithoutCase) {
  TD3DAppearance* a = Add("a");
  a->SetMaterial(Material(1, 3));
  a->SetTexturePath("/nowhere/Wood.PNG");
  int32_t index = -1;
  EXPECT_TRUE(List.FindByMaterial(Material(1, 3), "/NOWHERE/wood.png", index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(List.FindByMaterial(Material(1, 3.0001f), "/nowhere/Wood.PNG", index));
  D3DMATERIAL8 negativeZero = Material(1, 3);
  negativeZero.Specular.r = -0.0f;
  EXPECT_FALSE(List.FindByMaterial(negativeZero, "/nowhere/Wood.PNG", index));
}

// A dot inside a directory name is no extension, hence "dir.png/file" is refused. The empty path
// equals the initial one, so that call returns at once.
TEST(AppearanceTexture, ExtensionsAreChecked) {
  const std::pair<const char*, bool> cases[] = {
      {"a.bmp", true}, {"a.JPG", true}, {"a.dds", true}, {"a.dib", true}, {"x/a.png", true}, {"a.tga", true},
      {"a.jpeg", false}, {"a.gif", false}, {"noext", false}, {"dir.png/file", false}, {"", true},
  };
  for (const auto& [path, ok] : cases) {
    TD3DAppearance a;
    if (ok) {
      EXPECT_NO_THROW(a.SetTexturePath(path)) << path;
      EXPECT_EQ(a.TexturePath(), path);
      EXPECT_FALSE(a.TextureHasAlpha());  // missing files are accepted without alpha
    } else {
      try {
        a.SetTexturePath(path);
        ADD_FAILURE() << path;
      } catch (const ED3DAppearanceError& e) {
        EXPECT_EQ(e.Message(),
                  "TD3DAppearance.SetTexturePath: Unsupported texture file-type. Valid file-types are .bmp, .dds, "
                  ".dib, .jpg, .png and .tga.");
        EXPECT_TRUE(a.TexturePath().empty());
      }
    }
  }
}

TEST(AppearanceTexture, ImageAlphaMakesTransparentAndBadImagesRaise) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/appearXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  TGfxImage img;
  img.Width = img.Height = 2;
  img.Pixels.assign(4, 0x80FF0000u);
  const std::string alphaPng = std::string(dir) + "/alpha.png";
  const std::string opaqueBmp = std::string(dir) + "/opaque.bmp";
  const std::string broken = std::string(dir) + "/broken.tga";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before SetTexturePath reads it.
  auto write = [](const std::string& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write(alphaPng, EncodePng(img));
  write(opaqueBmp, EncodeBmp(img));
  // Three bytes are fewer than a TGA header needs, so reading the image information must fail.
  write(broken, {1, 2, 3});
  TD3DAppearance a;
  a.SetTexturePath(alphaPng);
  EXPECT_TRUE(a.TextureHasAlpha());
  EXPECT_TRUE(a.Transparent());
  // Moving from the alpha image to the opaque one shows that the alpha flag is worked out anew for
  // each path.
  a.SetTexturePath(opaqueBmp);
  EXPECT_FALSE(a.TextureHasAlpha());
  EXPECT_FALSE(a.Transparent());
  try {
    a.SetTexturePath(broken);
    ADD_FAILURE();
  } catch (const ED3DAppearanceError& e) {
    EXPECT_EQ(e.Message(), "TD3DAppearance.SetTexturePath: Cannot get image information.");
  }
  EXPECT_EQ(a.TexturePath(), broken);  // the path stays stored
  // The files go first because rmdir removes only an empty directory.
  for (const auto& p : {alphaPng, opaqueBmp, broken}) std::remove(p.c_str());
  rmdir(dir);
}

}  // namespace
