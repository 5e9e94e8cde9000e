/*
 * Checks a string list by editing it through its public calls and comparing the resulting items,
 * text or bytes with literals or with a plain vector changed in step. The cases move from editing
 * and sorted lookup to object ownership, then to name=value lines and the text, delimited and file
 * forms. Settings such as sorting, case sensitivity and duplicate handling change what later calls
 * do, so their place in a test matters. Owned objects are followed through a counter of live
 * instances, and file cases work in a temporary folder.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace rtl;

// Copies the strings out through the list's iterators, so one comparison covers count, order and
// contents, and a failure prints both sequences.
std::vector<std::string> Items(const TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(StringList, UnsortedEditing) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 1);
  list.Insert(0, "c");
  list.Insert(3, "d");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b", "a", "d"}));
  EXPECT_EQ(list.IndexOf("A"), 2); // ASCII case ignored by default
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("A"), -1);
  list.Delete(0);
  // The target index counts positions after the item is taken out: b, a, d becomes a, d, b, with b
  // last at index 2.
  list.Move(0, 2);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "d", "b"}));
  list.Exchange(0, 2);
  EXPECT_EQ(list[0], "b");
  EXPECT_THROW(list.Strings(3), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
  // An insert index equal to the count appends, as Insert(3, "d") did on three items above. Three
  // items remain here, so 5 is past that limit.
  EXPECT_THROW(list.Insert(5, "x"), EStringListError);
  try {
    list.Strings(3);
  } catch (const EStringListError &e) {
    EXPECT_EQ(e.Message, "List index out of bounds (3)");
  }
}

TEST(StringList, SortedFindAndDuplicates) {
  TStringList list;
  list.SetSorted(true);
  for (const char *s : {"pear", "Apple", "fig", "apple2", "_x"})
    list.Add(s);
  // Symbols sort before letters.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"_x", "Apple", "apple2", "fig", "pear"}));
  // Starts at a value no position can have, so a Find that failed to set it would show up.
  int index = -1;
  EXPECT_TRUE(list.Find("FIG", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 4); // where it would go
  EXPECT_EQ(list.IndexOf("PEAR"), 4);

  // dupIgnore: the existing index comes back and nothing is added.
  EXPECT_EQ(list.Add("APPLE"), 1);
  EXPECT_EQ(list.Count(), 5);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("apple"), EStringListError);
  list.SetDuplicates(dupAccept);
  EXPECT_EQ(list.Add("apple"), 1); // before the first equal item
  EXPECT_EQ(list.Count(), 6);
  // The two spellings are equal when case is ignored and now sit at 1 and 2; Find must report the
  // first of such a run.
  EXPECT_TRUE(list.Find("Apple", index));
  EXPECT_EQ(index, 1);

  // A sorted list refuses edits at a position the caller picks, since they could break its order:
  // "z" at 0 would stand before "_x".
  EXPECT_THROW(list.Insert(0, "z"), EStringListError);
  EXPECT_THROW(list.SetStrings(0, "z"), EStringListError);

  // Case-sensitive order compares bytes.
  TStringList cs;
  cs.SetCaseSensitive(true);
  cs.SetSorted(true);
  cs.Add("b");
  cs.Add("B");
  cs.Add("a");
  EXPECT_EQ(Items(cs), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(StringList, GbkTextIsComparedSafely) {
  // A GBK second byte can be an ASCII letter; case folding leaves it alone,
  // so AB 5A and AB 7A stay two different characters.
  TStringList list;
  list.SetSorted(true);
  // If folding touched the second byte, 5A would become 7A, the next Add would count as a
  // duplicate and be ignored, and the count would stay at 1.
  list.Add("\xAB\x5A");
  list.Add("\xAB\x7A"); // same lead byte, trail 'z': a different character
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf("\xAB\x5A"), 0);
  EXPECT_EQ(list.IndexOf("\xAB\x7A"), 1);
  EXPECT_EQ(list.IndexOf("中文Abc"), -1);
  list.Add("中文ABC");
  // ASCII letters after double-byte characters still fold. Only presence is checked, so the test
  // does not depend on where this item sorts.
  EXPECT_GE(list.IndexOf("中文abc"), 0);
}

TEST(StringList, SortedListReadFromAnOlderFileTakesTheNameOrder) {
  // Written in the byte order earlier versions kept, with a line that only
  // differs in case from another.
  testsupport::TempDir dir;
  // Nine lines become eight items: COOP equals the coop read before it and is dropped. The rest
  // must be put into the list's own order while loading, since the file has, for example, AB ahead
  // of A_1.
  testsupport::WriteFileBytes(
      dir.path() / "old.txt",
      "AB\r\nA_1\r\nco-op\r\ncoat\r\ncoop\r\nCOOP\r\nco_op\r\n中\r\n鑫\r\n");
  TStringList list;
  list.SetSorted(true);
  list.LoadFromFile(dir.file("old.txt"));
  const std::vector<std::string> expected = {"A_1",  "AB",    "co_op", "coat",
                                             "coop", "co-op", "鑫",    "中"};
  EXPECT_EQ(Items(list), expected);
  // Looks up each item as well, because a search that used a different order from the one the
  // items are stored in could miss some even though the sequence above is right.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(list.IndexOf(expected[i]), static_cast<int>(i)) << expected[i];
}

// Counts live instances in an int owned by the test, which must outlive them. The count falls when
// a list deletes one through its TObject base, so a leak or an early delete shows as a wrong
// number.
class Counted : public TObject {
public:
  explicit Counted(int &alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }

private:
  int &alive_;
};

TEST(StringList, ObjectsOwnedOnlyWhenAsked) {
  int alive = 0;
  // Lives on the stack and is only lent to the first list, which must not delete it. It is also
  // why the later counts return to 1 and not to 0.
  Counted keep(alive);
  {
    TStringList list;
    list.AddObject("a", &keep);
    EXPECT_EQ(list.Objects(0), &keep);
    EXPECT_EQ(list.IndexOfObject(&keep), 0);
  }
  EXPECT_EQ(alive, 1);
  {
    TStringList owner(true);
    owner.AddObject("a", new Counted(alive));
    owner.AddObject("b", new Counted(alive));
    owner.AddObject("c", new Counted(alive));
    EXPECT_EQ(alive, 4);
    owner.Delete(1);
    EXPECT_EQ(alive, 3);
    TStringList copy(owner); // shares the objects, never owns them
    EXPECT_FALSE(copy.OwnsObjects());
    // Frees the two remaining objects, so the pointers held by the copy are dangling from here on
    // and must not be followed. The copy may still be destroyed, because it deletes nothing.
    owner.Clear();
    EXPECT_EQ(alive, 1);
    owner.AddObject("d", new Counted(alive));
  }
  EXPECT_EQ(alive, 1);
  {
    // Moving hands the objects and their ownership over.
    TStringList owner(true);
    owner.SetSorted(true);
    owner.AddObject("b", new Counted(alive));
    owner.AddObject("a", new Counted(alive));
    TStringList moved(std::move(owner));
    // The source of a move is left empty, so its destructor has nothing to free. The count of 3 is
    // the stack object plus the two that were handed over.
    EXPECT_EQ(owner.Count(), 0);
    EXPECT_EQ(alive, 3);
    TStringList target;
    target = std::move(moved);
    EXPECT_TRUE(target.OwnsObjects());
    EXPECT_TRUE(target.Sorted());
    EXPECT_EQ(target.CommaText(), "a,b");
    EXPECT_EQ(alive, 3);
  }
  EXPECT_EQ(alive, 1);
}

// Items are made in blocks and a deleted item's place is used again: a
// run of adds, inserts, deletes, moves and clears across several blocks
// keeps the same items as a plain vector, and owned objects are freed once.
TEST(StringList, ItemsStayRightAcrossBlocksAndReusedPlaces) {
  int alive = 0;
  TStringList list(true);
  std::vector<std::string> model;
  // Applies each add to the list and to the model together; the later steps keep the same pairing,
  // so the two can be compared at the end.
  auto add = [&](const std::string &text) {
    list.AddObject(text, new Counted(alive));
    model.push_back(text);
  };
  list.SetCapacity(3);
  for (int i = 0; i < 40; ++i)
    add(std::string(static_cast<std::size_t>(i % 20),
                    static_cast<char>('a' + i % 26))); // long ones too
  for (int i = 0; i < 40; i += 3) {
    // Deleting at 0, 1, 2 and so on while items shift down removes every second one of the
    // original items, 0, 2, 4 up to 26. That is 14 deletions and leaves 26 items with gaps spread
    // between them.
    list.Delete(i / 3);
    model.erase(model.begin() + i / 3);
  }
  for (int i = 0; i < 30; ++i) {
    const std::string text = "n" + std::to_string(i);
    // The count is 26 + i at this point, so the index works out as i and the new items form a run
    // at the front. The remainder keeps the index in range if the numbers above change.
    list.InsertObject(i % (list.Count() + 1), text, new Counted(alive));
    model.insert(model.begin() + i % static_cast<int>(model.size() + 1), text);
  }
  list.Add(std::string_view("view"));
  model.push_back("view");
  list.Move(0, list.Count() - 1);
  // Moving the first item to the end is a left rotation by one in the model.
  std::rotate(model.begin(), model.begin() + 1, model.end());
  EXPECT_EQ(Items(list), model);
  EXPECT_EQ(alive, list.Count() - 1); // the view came without an object
  TStringList moved(std::move(list));
  EXPECT_EQ(Items(moved), model);
  TStringList copy(moved);
  // Frees the objects once, through the list that owns them. The copy keeps its own strings, so
  // its text must survive, though its object pointers no longer lead anywhere.
  moved.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(Items(copy), model);
  for (int i = 0; i < 10; ++i)
    moved.Add("again" + std::to_string(i));
  EXPECT_EQ(moved.Count(), 10);
  EXPECT_EQ(moved[9], "again9");
}

// A line splits at its first "=", so "eq==x" has the name "eq" and the value "=x". A line without
// "=" has neither name nor value and cannot be found by name.
TEST(StringList, NamesAndValues) {
  TStringList list;
  list.Add("Host=a.b.c");
  list.Add("plain");
  list.Add("eq==x");
  list.Add("Path=c:\\x=y");
  EXPECT_EQ(list.Names(0), "Host");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.Names(2), "eq");
  EXPECT_EQ(list.ValueFromIndex(2), "=x");
  EXPECT_EQ(list.Values("HOST"), "a.b.c");
  EXPECT_EQ(list.Values("path"), "c:\\x=y");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("plain"), -1);
  EXPECT_EQ(list.IndexOfName("Path"), 3);

  // The name matches without regard to case, but the whole line is rewritten, so the item takes
  // the caller's spelling.
  list.SetValues("host", "z");
  EXPECT_EQ(list[0], "host=z");
  list.SetValues("New", "1");
  EXPECT_EQ(list[4], "New=1");
  list.SetValues("host", ""); // an empty value removes the item
  EXPECT_EQ(list.IndexOfName("host"), -1);
  EXPECT_EQ(list.Count(), 4);
  list.SetValues("absent", "");
  EXPECT_EQ(list.Count(), 4);

  // A sorted list keeps its order when a value is set.
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("b=1");
  sorted.Add("c=1");
  sorted.SetValues("a", "2");
  // Replaces "c=1" rather than adding a line, as the names are equal when case is ignored.
  sorted.SetValues("C", "3");
  EXPECT_EQ(Items(sorted), (std::vector<std::string>{"a=2", "b=1", "C=3"}));
  // A refused duplicate leaves the old line in place.
  TStringList strict;
  strict.SetSorted(true);
  strict.SetDuplicates(dupError);
  strict.Add("a=1");
  strict.Add("a=2");
  // The first line named "a" is "a=1"; changing it would produce "a=2", which the list already
  // holds. The refusal must come without losing the line being replaced.
  EXPECT_THROW(strict.SetValues("a", "2"), EStringListError);
  EXPECT_EQ(Items(strict), (std::vector<std::string>{"a=1", "a=2"}));
}

TEST(StringList, TextSplitsAtAnyLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"x\r\r\ny", {"x", "", "y"}},
      {std::string("a\0b", 3), {std::string("a\0b", 3)}},
  };
  // CR LF counts as one break and a lone CR or LF as one each, so "x\r\r\ny" has two breaks with
  // an empty item between. A break at the very end closes the last item and does not start
  // another.
  for (const Case &c : cases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text;
  }
  TStringList list;
  list.Add("a");
  list.Add("");
  list.Add("中文");
  EXPECT_EQ(list.Text(), "a\r\n\r\n中文\r\n");
}

TEST(StringList, CommaTextWriting) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"x,y"}, "\"x,y\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"tab\there"}, "\"tab\there\""},
      {{"是", "否"}, "是,否"},
  };
  // Writes each list and reads the text back. A single empty item needs its pair of quotes, since
  // empty text reads as no items; beside another item the comma is enough to show it. Blanks,
  // tabs, commas and quotes cause quoting, and inner quotes are doubled.
  for (const Case &c : cases) {
    TStringList list;
    for (const std::string &s : c.items)
      list.Add(s);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Items(back), c.items) << c.text;
  }
}

TEST(StringList, CommaTextReading) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"a b,c", {"a", "b", "c"}}, // blanks separate too
      {"  a ,  b  ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {",", {"", ""}},
      {"\"a, b\" c", {"a, b", "c"}},
      {"\"x\"\"y\",z", {"x\"y", "z"}},
      {"\"unterminated, text", {"unterminated, text"}},
      {"\"a\"b", {"a", "b"}},
      {"\"是\",\"否\"", {"是", "否"}},
  };
  // Blanks around a comma belong to that one separator. A closing quote ends the item even with no
  // separator after it, so "a"b gives two items, and a quote left open takes the rest of the text.
  for (const Case &c : cases) {
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text;
  }
}

TEST(StringList, DelimitedTextWithOwnDelimiterAndQuote) {
  TStringList list;
  list.SetDelimiter('|');
  list.SetQuoteChar('\'');
  // AB 7C is one character whose second byte is '|': never a delimiter.
  list.SetDelimitedText("a|'b|c'|\xAB\x7C|d");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b|c", "\xAB\x7C", "d"}));
  // Writing quotes only the item that holds a real delimiter; the double-byte character stays
  // bare, so the text comes back exactly as it was read.
  EXPECT_EQ(list.DelimitedText(), "a|'b|c'|\xAB\x7C|d");
  list.Clear();
  list.Add("it's");
  EXPECT_EQ(list.DelimitedText(), "'it''s'");
  EXPECT_EQ(list.CommaText(), "it's"); // CommaText keeps to "," and '"'
  EXPECT_EQ(list.Delimiter(), '|');
}

TEST(StringList, FilesAndStreamsKeepBytes) {
  testsupport::TempDir dir;
  TStringList list;
  list.Add("名称=值");
  list.Add("second");
  list.SaveToFile(dir.file("list.txt"));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "list.txt"), "名称=值\r\nsecond\r\n");

  // Mixes line breaks and leaves the last line open; the load must still return three items and
  // drop the "old" one added beforehand.
  testsupport::WriteFileBytes(dir.path() / "in.txt", "x\ny\r\n纳税人");
  TStringList loaded;
  loaded.Add("old");
  loaded.LoadFromFile(dir.file("in.txt"));
  EXPECT_EQ(Items(loaded), (std::vector<std::string>{"x", "y", "纳税人"}));
  EXPECT_THROW(loaded.LoadFromFile(dir.file("missing.txt")), EFOpenError);

  // From a stream: only what follows the position.
  TMemoryStream mem;
  mem.Write("skipa\r\nb", 8);
  // Skips the four bytes of "skip", leaving "a\r\nb". Saving then ends the last item with a line
  // break too, so the output is one break longer than what was read.
  mem.SetPosition(4);
  TStringList fromStream;
  fromStream.LoadFromStream(mem);
  EXPECT_EQ(Items(fromStream), (std::vector<std::string>{"a", "b"}));
  TMemoryStream out;
  fromStream.SaveToStream(out);
  EXPECT_EQ(out.DataString(), "a\r\nb\r\n");
}

} // namespace
