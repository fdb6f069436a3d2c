/*
 * Checks TStringList end to end: indexing, sorting, text and comma forms, name=value lines, files,
 * change events and attached objects. Nearly every test builds its own list, drives it through
 * public calls and compares the result with a literal vector by way of Lines. Input and
 * expectation tables are looped over, with the failing case streamed into the message in most of
 * them. Tests share no state, but the steps inside one test build on each other, so inserting or
 * reordering calls changes the later expectations.
 */
#include "platform/core/stringlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/streams.h"

namespace {

// Reads through the TStrings base by index, so a whole list can be compared in one EXPECT_EQ that
// prints both sides when they differ.
std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

using L = std::vector<std::string>;

TEST(StringList, AddInsertDeleteAndIndexErrors) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  list.Insert(0, "a");
  list.Insert(2, "c");
  EXPECT_EQ(Lines(list), (L{"a", "b", "c"}));
  list.Delete(1);
  EXPECT_EQ(Lines(list), (L{"a", "c"}));
  list.Put(1, "z");
  EXPECT_EQ(list.Strings(1), "z");

  // The list holds two lines here, so 0 and 1 are the valid indexes. Each message must name the
  // index that was refused: Exchange(0, 3) reports 3, not 0.
  struct {
    const char* What;
    std::function<void()> Op;
    const char* Message;
  } bad[] = {
      {"read", [&] { (void)list[2]; }, "List index out of bounds (2)"},
      {"negative", [&] { (void)list.Get(-1); }, "List index out of bounds (-1)"},
      {"insert", [&] { list.Insert(5, "x"); }, "List index out of bounds (5)"},
      {"delete", [&] { list.Delete(2); }, "List index out of bounds (2)"},
      {"object", [&] { list.PutObject(9, nullptr); }, "List index out of bounds (9)"},
      {"exchange", [&] { list.Exchange(0, 3); }, "List index out of bounds (3)"},
  };
  for (const auto& b : bad) {
    try {
      b.Op();
      // Reached only when the operation did not throw. An exception of another type is not caught
      // here and fails the test through the framework.
      ADD_FAILURE() << b.What;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), b.Message) << b.What;
    }
  }
  // None of the refused operations may have changed the list.
  EXPECT_EQ(Lines(list), (L{"a", "z"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOfIgnoresWindows1252CaseUnlessCaseSensitive) {
  TStringList list;
  list.SetText("Alpha\n\xC9t\xE9\nbeta");
  EXPECT_EQ(list.IndexOf("ALPHA"), 0);
  EXPECT_EQ(list.IndexOf("\xC9T\xC9"), 1);  // ÉTÉ finds Été
  EXPECT_EQ(list.IndexOf("gamma"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("ALPHA"), -1);
  EXPECT_EQ(list.IndexOf("beta"), 2);
}

// Adding "c", "B", "a" to a sorted list gives a, B, c in every mode. The fourth line, "b", equals
// "B" when case is ignored, so it alone shows the difference between the modes.
TEST(StringList, SortedDuplicates) {
  struct {
    TDuplicates Mode;
    L Expected;
    bool Raises;
  } cases[] = {
      {dupIgnore, {"a", "B", "c"}, false},
      {dupAccept, {"a", "b", "B", "c"}, false},  // goes before the first equal line
      {dupError, {"a", "B", "c"}, true},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.Duplicates = c.Mode;
    list.Add("c");
    list.Add("B");
    list.Add("a");
    if (c.Raises) {
      try {
        list.Add("b");
        ADD_FAILURE();
      } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
      }
    } else if (c.Mode == dupIgnore) {
      EXPECT_EQ(list.Add("b"), 1);  // the existing "B"
    } else {
      list.Add("b");
    }
    EXPECT_EQ(Lines(list), c.Expected) << static_cast<int>(c.Mode);
  }
}

TEST(StringList, SortedFindAndRestrictions) {
  TStringList list;
  // Lives on the stack, so the test depends on the list keeping only the pointer and not freeing
  // the object.
  TObject tag;
  list.AddObject("delta", &tag);
  list.Add("alpha");
  list.Add("charlie");
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (L{"alpha", "charlie", "delta"}));
  EXPECT_EQ(list.Objects(2), &tag);  // objects travel with their lines
  int index = -1;
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 1);
  // A miss still sets index, to the place where the line would go: "bravo" belongs before
  // "charlie" at 1, and "zulu" past the end at 3, which equals Count.
  EXPECT_FALSE(list.Find("bravo", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("zulu", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.IndexOf("Delta"), 2);
  try {
    list.Insert(0, "x");
    ADD_FAILURE();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
  }
  EXPECT_THROW(list.Put(0, "x"), EStringListError);
}

TEST(StringList, CustomSortSeesOriginalPlaces) {
  TStringList list;
  list.SetCommaText("ccc,a,bb,dddd");
  // The callback gets the list and two indexes, not the strings. Sizes become int before the
  // subtraction so that a shorter line gives a negative result, such as 1 - 3 = -2. All four
  // lengths differ, so the outcome does not depend on how ties are ordered.
  list.CustomSort([](TStringList& l, int a, int b) {
    return static_cast<int>(l[a].size()) - static_cast<int>(l[b].size());
  });
  EXPECT_EQ(Lines(list), (L{"a", "bb", "ccc", "dddd"}));
}

// CR LF is one break, but LF CR is two, which is why "a\n\rb" has an empty line in the middle. A
// break at the end closes its line without starting another: "a\r\n" is one line, and "\r\n" is
// one empty line.
TEST(StringList, TextSplitsOnCrLfCrOrLf) {
  struct {
    const char* Text;
    L Lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(c.Text);
    EXPECT_EQ(Lines(list), c.Lines) << c.Text;
    TStringList sorted;  // the sorted path splits through the base class
    sorted.SetSorted(true);
    sorted.Duplicates = dupAccept;
    sorted.SetText(c.Text);
    // Only the count is compared, because sorting moves lines: a, empty, b comes back with the
    // empty line first.
    EXPECT_EQ(sorted.Count(), static_cast<int>(c.Lines.size())) << c.Text;
  }
  TStringList list;
  list.SetText("x\ny");
  // Text ends every line with CR LF, the last one too, whichever break was read.
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

// A blank, tab, comma, quote or empty line forces quotes. One empty line is written as two quote
// characters, which keeps it distinct from a list without lines, written as nothing. Reading the
// text back must restore the same lines.
TEST(StringList, CommaTextQuotesAsTheRuntime) {
  struct {
    L Lines;
    const char* Text;
  } cases[] = {
      {{"a", "b c", "", "x\"y", "d,e"}, "a,\"b c\",\"\",\"x\"\"y\",\"d,e\""},
      {{""}, "\"\""},
      {{}, ""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : cases) {
    TStringList list;
    for (const auto& s : c.Lines) list.Add(s);
    EXPECT_EQ(list.CommaText(), c.Text);
    TStringList back;
    back.SetCommaText(c.Text);
    EXPECT_EQ(Lines(back), c.Lines) << c.Text;
  }
}

// Blanks separate lines just as commas do, yet blanks around a comma add no empty lines. Two
// commas in a row, or one at the end, do add one. A quote left open runs to the end of the text.
TEST(StringList, SetCommaTextSplitsAtBlanksOutsideQuotes) {
  struct {
    const char* Text;
    L Lines;
  } cases[] = {
      {"a,b c", {"a", "b", "c"}},
      {"\"a b\",c", {"a b", "c"}},
      {"a,", {"a", ""}},
      {"  a , b ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"\"open", {"open"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetCommaText(c.Text);
    EXPECT_EQ(Lines(list), c.Lines) << c.Text;
  }
  // With StrictDelimiter only the semicolon splits, so "a b" stays whole, and the apostrophes are
  // plain characters because QuoteChar has not been changed yet.
  TStringList strict;
  strict.Delimiter = ';';
  strict.StrictDelimiter = true;
  strict.SetDelimitedText("a b;'c';");
  EXPECT_EQ(Lines(strict), (L{"a b", "'c'", ""}));
  // Once the apostrophe is the quote character, the line 'c' is wrapped and its own apostrophes
  // doubled, giving three on each side. "a b" needs no quotes, since a blank does not split in
  // strict mode.
  strict.QuoteChar = '\'';
  EXPECT_EQ(strict.DelimitedText(), "a b;'''c''';''");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  // The first separator divides name from value, so "B=2=3" has the name B and the value "2=3".
  list.SetText("a=1\nB=2=3\nc\n=empty");
  EXPECT_EQ(list.Names(0), "a");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("b"), "2=3");
  EXPECT_EQ(list.Values("x"), "");
  EXPECT_EQ(list.ValueFromIndex(1), "2=3");
  EXPECT_EQ(list.IndexOfName("A"), 0);
  EXPECT_EQ(list.IndexOfName("c"), -1);  // a line without '=' has no name
  // Three outcomes of SetValue: an existing name has its line rewritten, an empty value deletes
  // the line, and an unknown name is appended.
  list.SetValue("a", "9");
  list.SetValue("B", "");
  list.SetValue("new", "x");
  EXPECT_EQ(Lines(list), (L{"a=9", "c", "=empty", "new=x"}));
  // The separator applies to lookups from here on; lines already stored keep their '='.
  list.NameValueSeparator = ':';
  list.Add("k:v");
  EXPECT_EQ(list.Values("K"), "v");
}

TEST(StringList, FilesKeepEveryByte) {
  const std::string path = testing::TempDir() + "stringlist_" + std::to_string(getpid()) + ".txt";
  // Includes 0x81 and 0x9D, which Windows-1252 leaves undefined, so a lossy conversion on the way
  // in or out would show. LF, CR LF and an unterminated last line are mixed to show that saving
  // writes CR LF throughout.
  std::string bytes = "caf\xE9 \x80 \x81\x9D\xFF\nsecond\r\nthird";
  {
    // The inner block closes the file, so its bytes are on disk before the list loads it. Binary
    // mode keeps the line breaks as written.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  TStringList list;
  list.LoadFromFile(path);
  EXPECT_EQ(Lines(list), (L{"caf\xE9 \x80 \x81\x9D\xFF", "second", "third"}));
  list.SaveToFile(path);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "caf\xE9 \x80 \x81\x9D\xFF\r\nsecond\r\nthird\r\n");
  std::filesystem::remove(path);
  EXPECT_THROW(list.LoadFromFile(path), EFOpenError);

  TStringStream s("x\r\ny");
  // Position 3 is just past "x\r\n". The result is "y" alone, so loading also replaces the three
  // lines left from the file.
  s.SetPosition(3);  // loading starts at the stream's position
  list.LoadFromStream(s);
  EXPECT_EQ(Lines(list), (L{"y"}));
}

// Handlers for the list's two events; the sender argument is ignored and only the number of calls
// is kept.
struct TChangeCounter {
  int Changes = 0, Changings = 0;
  void Changed(TObject*) { ++Changes; }
  void Changing(TObject*) { ++Changings; }
};

TEST(StringList, OneChangeEventPerUpdate) {
  TStringList list;
  TChangeCounter counter;
  list.OnChange = MakeDelegate<&TChangeCounter::Changed>(&counter);
  list.OnChanging = MakeDelegate<&TChangeCounter::Changing>(&counter);
  list.Add("a");
  EXPECT_EQ(counter.Changes, 1);
  // The three edits up to EndUpdate raise one event of each kind together. With the pair from the
  // first Add, both counters stand at 2.
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(counter.Changes, 2);
  EXPECT_EQ(counter.Changings, 2);
  // Replaces all lines with three new ones and still counts as a single change.
  list.SetCommaText("x,y,z");
  EXPECT_EQ(counter.Changes, 3);
}

TEST(StringList, AssignMoveExchangeAndObjects) {
  TStringList a, b;
  TObject o1, o2;
  a.AddObject("one", &o1);
  a.AddObject("two", &o2);
  a.Add("three");
  b.Assign(a);
  EXPECT_TRUE(b.Equals(a));
  // Assign copies object pointers along with the lines, so the address of o2 is found in b as
  // well.
  EXPECT_EQ(b.IndexOfObject(&o2), 1);
  // Move takes the line out and puts it back at index 2, shifting the others down; Exchange below
  // swaps two places only. Both carry the object with its line.
  b.Move(0, 2);
  EXPECT_EQ(Lines(b), (L{"two", "three", "one"}));
  EXPECT_EQ(b.Objects(2), &o1);
  b.Exchange(0, 1);
  EXPECT_EQ(Lines(b), (L{"three", "two", "one"}));
  EXPECT_EQ(b.Objects(1), &o2);
  EXPECT_FALSE(b.Equals(a));
  EXPECT_TRUE(b.Is<TStrings>());
  EXPECT_EQ(b.ClassName(), "TStringList");
}

}  // namespace
