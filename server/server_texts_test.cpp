#include "server/server_texts.h"

#include <gtest/gtest.h>

#include <set>

TEST(ServerTexts, EveryTextSpeaksTheFiveOfferedLanguagesAndKeepsItsFormat) {
  constexpr int offered[] = {0, 1, 2, 3, 5};  // English, Dutch, German, French, Italian
  std::set<std::string> english;
  for (const TLangText* t : StrServer::AllTexts()) {
    for (int slot : offered) {
      EXPECT_FALSE(t->Texts[slot].empty()) << t->English() << " in slot " << slot;
    }
    // A message format keeps its one insertion in every translation.
    const bool format = t->English().find("%s") != std::string::npos;
    for (const std::string& s : t->Texts) {
      if (!s.empty()) EXPECT_EQ(s.find("%s") != std::string::npos, format) << s;
    }
    english.insert(t->English());
  }
  // "Server" is both the menu title and the chat sender's name.
  EXPECT_EQ(english.size() + 1, StrServer::AllTexts().size());
}

TEST(ServerTexts, FallBackToEnglishWhereALanguageHasNoString) {
  SetLanguage(lngDanish);
  EXPECT_EQ(LangText(StrServer::StartServer), "Start server");
  EXPECT_EQ(LangText(StrServer::Wind), "Vind");
  SetLanguage(lngGerman);
  EXPECT_EQ(LangText(StrServer::StopServer), "Server beenden");
  SetLanguage(lngEnglish);
}
