/*
 * Exercises the text-entry controls from their rules up to live Qt widgets. The first tests call
 * byte-based string functions directly. The EntryWindows tests build controls on a shown form,
 * drive them with synthetic keys, signals and pastes, and compare the callbacks raised with the
 * text left behind. Control texts are compared as GBK byte strings, while texts read straight from
 * a Qt widget are compared as QString. The clipboard tests use the application's real clipboard,
 * so each sets its own content before reading.
 */
#include "controls/entry/clipboard.h"
#include "controls/entry/date_pick.h"
#include "controls/entry/entry_rules.h"
#include "controls/entry/lookup_combo_box.h"
#include "controls/entry/validating_edit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "common/text/string_map.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

TEST(EntryRules, SelectionReplacedByBytes) {
  struct Case {
    const char *text;
    int start, length;
    const char *insert;
    const char *expected;
  };
  // Offsets count bytes, so offset 2 in "税号" falls after its first two-byte character. Ranges are
  // clamped: length 99 from offset 1 stops at the end and gives "aZ", and start -4 becomes 0 with
  // the length of 1 kept, giving "Zbc".
  const Case cases[] = {
      {"abcdef", 2, 2, "X", "abXef"}, {"abc", 3, 0, "d", "abcd"}, {"abc", 0, 3, "", ""},
      {"abc", 1, 99, "Z", "aZ"},      {"abc", -4, 1, "Z", "Zbc"}, {"税号", 2, 0, "A", "税A号"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ReplaceSelection(c.text, c.start, c.length, c.insert), c.expected) << c.text;
}

TEST(EntryRules, ItemsFoundByTheirBeginningAfterTheStart) {
  // "乗" has the second byte 'K'; it must not match a search for "k".
  const std::vector<std::string> items = {"Alpha", "beta", "Alps", "乗车", "110 北京"};
  struct Case {
    const char *text;
    int start;
    int expected;
  };
  // The search begins one past the start index and wraps round. With "al" from 2 it looks at 3 and
  // 4, wraps and finds "Alpha" at 0. A start beyond the list, such as 9, still searches all of it,
  // and an empty text matches the very next item.
  const Case cases[] = {
      {"al", -1, 0}, {"AL", 0, 2},  {"al", 2, 0}, {"B", 0, 1},   {"alpx", -1, -1},
      {"乗", 0, 3},  {"k", -1, -1}, {"", 0, 1},   {"110", 9, 4}, {"110 北", 0, 4},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindItemStartingWith(items, c.text, c.start), c.expected)
        << c.text << " from " << c.start;
  EXPECT_EQ(FindItemStartingWith({}, "a", -1), -1);
}

TEST(EntryRules, LookupEntriesAndItemCodes) {
  common::TStringMap map(";", "=");
  map.SetSorted(false);
  map.SetValue("110", "北京");
  map.SetValue("120", "");
  // An entry is the code, a space and the name. With an empty name the space is left out too, so
  // CodeOfItem gets "120" back from either form.
  EXPECT_EQ(LookupEntries(map), (std::vector<std::string>{"110 北京", "120"}));
  EXPECT_EQ(CodeOfItem("110 北京"), "110");
  EXPECT_EQ(CodeOfItem("120"), "120");
}

class EntryWindows : public ::testing::Test {
protected:
  // Runs before the first fixture object is built. That order matters because form is a QWidget
  // member, and Qt needs the application before any widget is constructed.
  static void SetUpTestSuite() { testsupport::EnsureApplication("controls_tests"); }
  void SetUp() override {
    form.resize(320, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  QWidget form;
};

// Characters that QTest has no key for, typed as the input method does.
void TypeText(QWidget *widget, const QString &text) {
  for (const QChar c : text) {
    // Key code 0 with a text makes the widget insert the text rather than act on a key. sendEvent
    // delivers at once, so the characters are in place when TypeText returns.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &press);
  }
}

rtl::TStringList Items(std::initializer_list<const char *> texts) {
  rtl::TStringList list;
  for (const char *text : texts)
    list.Add(text);
  return list;
}

TEST_F(EntryWindows, TypingLooksUpAndClosingTheListRestoresTheItems) {
  TMyCombobox box(&form, false);
  box.SetBounds(10, 10, 200, 24);
  box.show();
  box.SetItems(Items({"是", "否"}));
  std::vector<std::string> asked;
  // The handler fills the map with codes that begin with the typed text and pass the box's own
  // filter. For "11" that leaves 1101 and 1102, and 2101 drops out at the prefix test.
  box.OnLookup = [&](std::string_view text, common::TStringMap &map,
                     const TMyCombobox::TLookupFilter &ok) {
    asked.emplace_back(text);
    for (const char *code : {"1101", "1102", "2101"})
      if (std::string_view(code).substr(0, text.size()) == text && ok(code))
        map.SetValue(code, std::string("单位") + code);
  };
  int drops = 0;
  box.OnDropDown = [&](TWindow *) { ++drops; };
  box.SetEditText("");
  box.SetFocus();
  QTest::keyClicks(box.Combo(), QStringLiteral("11"));
  EXPECT_EQ(asked, (std::vector<std::string>{"1", "11"}));
  EXPECT_TRUE(box.InLookup());
  EXPECT_TRUE(box.IsDroppedDown());
  EXPECT_EQ(drops, 2); // the re-drop did not end the look-up
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"1101 单位1101", "1102 单位1102"}));
  EXPECT_EQ(box.GetText(), "11");
  // Typed text is not a pick, so no entry is selected although both begin with it.
  EXPECT_EQ(box.GetItemIndex(), -1);
  EXPECT_TRUE(testsupport::SavePicture(form, "TMyCombobox"));

  box.ShowDropDown(false);
  // The look-up ends only once the event loop has run after the list closed. The next test relies
  // on that gap to pick an entry after closing.
  QCoreApplication::processEvents();
  EXPECT_FALSE(box.InLookup());
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"是", "否"}));
  EXPECT_EQ(box.GetText(), "11");
}

TEST_F(EntryWindows, EnterPicksTheLookupEntry) {
  TMyCombobox box(&form, false);
  box.SetItems(Items({"甲", "1102 旧"}));
  box.OnLookup = [](std::string_view, common::TStringMap &map, const TMyCombobox::TLookupFilter &) {
    map.SetValue("1102", "单位");
  };
  box.show();
  box.SetEditText("");
  box.SetFocus();
  QTest::keyClicks(box.Combo(), QStringLiteral("1"));
  box.ShowDropDown(false); // the list closes, the look-up waits for a pick
  // Index 0 is still the look-up entry here. Had the box's own items been restored already, it
  // would be "甲" and the final text would differ.
  box.Combo()->setCurrentIndex(0);
  QTest::keyClick(box.Combo(), Qt::Key_Return);
  EXPECT_FALSE(box.InLookup());
  EXPECT_EQ(box.GetText(), "1102 单位");
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"甲", "1102 旧"}));
}

TEST_F(EntryWindows, RefusedSelectionSnapsBack) {
  TMyCombobox box(&form, true);
  box.SetItems(Items({"一", "二", "三"}));
  box.SetItemIndex(1);
  std::vector<int> asked;
  box.OnSelChanging = [&](TMyCombobox *, int index, bool &allow) {
    asked.push_back(index);
    allow = index != 2;
  };
  // Setting the index in code does not emit activated, so the signal is emitted by hand after the
  // index has moved, as a user's pick would do. The box already shows item 2 when the handler is
  // asked, and a refusal has to put 1 back.
  emit box.Combo()->activated((box.Combo()->setCurrentIndex(2), 2));
  EXPECT_EQ(box.GetItemIndex(), 1);
  emit box.Combo()->activated((box.Combo()->setCurrentIndex(0), 0));
  EXPECT_EQ(box.GetItemIndex(), 0);
  EXPECT_EQ(asked, (std::vector<int>{2, 0}));
  EXPECT_EQ(box.GetItemText(-1), "");
  EXPECT_EQ(box.GetItemText(3), "");
  // The search starts after item 0 and wraps round to it, so an item can be found from its own
  // index.
  EXPECT_EQ(box.FindString(0, "一"), 0);
}

TEST_F(EntryWindows, BareComboRoutines) {
  QComboBox combo(&form);
  ComboInsertItem(&combo, -1, "北京", 11);
  ComboInsertItem(&combo, 0, "天津", 12);
  // An index past the end appends. The order is now 天津, 北京, 河北, with the data 12, 11, 13.
  ComboInsertItem(&combo, 9, "河北", 13);
  EXPECT_EQ(ComboGetItemData(&combo, 0), 12);
  EXPECT_EQ(ComboGetItemData(&combo, 2), 13);
  EXPECT_EQ(ComboGetItemData(&combo, 3), -1);
  ComboSelect(&combo, -1, "北");
  EXPECT_EQ(ComboGetItemIndex(&combo), 1);
  ComboSelect(&combo, 2, "天"); // the index wins
  EXPECT_EQ(ComboGetItemIndex(&combo), 2);
}

TEST_F(EntryWindows, EditAsksBeforeEveryTypedOrPastedChange) {
  TMyEdit edit(&form);
  edit.SetBounds(10, 10, 200, 40);
  edit.show();
  std::vector<std::string> asked;
  // The handler sees the whole text as it would become, not just the new character. Refusing "12x"
  // leaves "12", so the next key asks about "123" and only three changes are reported for four
  // keys.
  edit.SetOnValidate([&](TMyEdit *, std::string_view text, bool &accept) {
    asked.emplace_back(text);
    accept = text.find('x') == std::string_view::npos;
  });
  int changes = 0;
  edit.OnChange = [&](TWindow *) { ++changes; };
  edit.SetColor(gui::RGB(255, 255, 0xC0));
  edit.SetFocus();
  QTest::keyClicks(edit.Edit(), QStringLiteral("12x3"));
  EXPECT_EQ(edit.GetText(), "123");
  EXPECT_EQ(asked, (std::vector<std::string>{"1", "12", "12x", "123"}));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(edit.Edit()->palette().color(QPalette::Base), QColor(255, 255, 0xC0));
  EXPECT_TRUE(testsupport::SavePicture(form, "TMyEdit"));

  // A paste is asked about as one change, so the single x refuses the 9 as well.
  QApplication::clipboard()->setText(QStringLiteral("9x"));
  edit.Edit()->paste();
  EXPECT_EQ(edit.GetText(), "123");
  QApplication::clipboard()->setText(QString::fromUtf8(u8"税号"));
  edit.SetCaret(1);
  edit.Edit()->paste();
  EXPECT_EQ(edit.GetText(), "1税号23");
  EXPECT_EQ(asked.back(), "1税号23");
}

TEST_F(EntryWindows, EditKeepsEnterAndTabOnlyWhenWantedAndHoldsItsLimit) {
  TMyEdit edit(&form);
  edit.show();
  edit.SetFocus();
  edit.WantReturns = false;
  // With both wants off, Tab and Return leave no trace in the text, which is why only the two
  // letters remain.
  QTest::keyClick(edit.Edit(), Qt::Key_A);
  QTest::keyClick(edit.Edit(), Qt::Key_Tab);
  QTest::keyClick(edit.Edit(), Qt::Key_B);
  QTest::keyClick(edit.Edit(), Qt::Key_Return);
  EXPECT_EQ(edit.GetText(), "ab");
  edit.WantReturns = true;
  edit.WantTabs = true;
  QTest::keyClick(edit.Edit(), Qt::Key_Tab);
  QTest::keyClick(edit.Edit(), Qt::Key_Return);
  EXPECT_EQ(edit.Edit()->toPlainText(), QStringLiteral("ab\t\n"));

  edit.SetText("");
  // The limit counts GBK bytes: two characters of two bytes fill 4, so the third is refused.
  edit.SetMaxLength(4);
  TypeText(edit.Edit(), QString::fromUtf8(u8"一二三"));
  EXPECT_EQ(edit.GetText(), "一二");
  edit.SetText("ab");
  edit.SetCaret(2);
  QApplication::clipboard()->setText(QString::fromUtf8(u8"一二"));
  edit.Edit()->paste(); // cut to the room left, never inside a character
  EXPECT_EQ(edit.GetText(), "ab一");
  // Setting a style drops the length limit back to -1 but keeps the text.
  edit.SetStyle(ES_RIGHT | ES_READONLY);
  EXPECT_EQ(edit.MaxLength(), -1);
  EXPECT_EQ(edit.GetText(), "ab一");
  EXPECT_TRUE(edit.Edit()->isReadOnly());
}

TEST_F(EntryWindows, DatePickerReadsAndWritesDateTexts) {
  TDatePick date(&form);
  date.SetBounds(10, 10, 200, 24);
  date.show();
  // Dates are read with or without separators and written without them unless one is passed. The
  // display drops leading zeros.
  date.SetDateText("2024-01-05");
  EXPECT_EQ(date.GetDateText(), "20240105");
  EXPECT_EQ(date.GetDateText("-"), "2024-01-05");
  EXPECT_EQ(date.Picker()->text(), QString::fromUtf8(u8"2024年1月5日"));
  EXPECT_FALSE(date.IsTimePicker());
  EXPECT_TRUE(testsupport::SavePicture(form, "TDatePick"));

  TDatePick time(&form, true);
  // The time is set first to show that SetDateText replaces the date and leaves 13:04:05 alone.
  time.Picker()->setTime(QTime(13, 4, 5));
  time.SetDateText("19991231");
  EXPECT_TRUE(time.IsTimePicker());
  EXPECT_EQ(time.GetSystemTime(), QDateTime(QDate(1999, 12, 31), QTime(13, 4, 5)));
}

TEST_F(EntryWindows, ClipboardTextIsGbkAndNestedWritesLandOnce) {
  TClipboard &clip = Clipboard();
  EXPECT_EQ(&clip, &Clipboard());
  clip.SetAsText("纳税人识别号");
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(u8"纳税人识别号"));
  EXPECT_EQ(clip.GetAsText(), "纳税人识别号");
  // Asking for a picture when only text is present throws, whereas GetAsText on a cleared
  // clipboard returns an empty string.
  EXPECT_THROW(clip.GetAsImage(), rtl::Exception);

  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // Outside an Open and Close pair a write lands at once, as the first text did. Inside it, text
  // and picture are held back and land together, so both formats can be read afterwards.
  clip.Open();
  clip.SetAsText("图");
  clip.SetAsImage(picture);
  EXPECT_EQ(clip.GetAsText(), "纳税人识别号"); // nothing lands before the last close
  clip.Close();
  EXPECT_EQ(clip.OpenCount(), 0);
  EXPECT_EQ(clip.GetAsText(), "图");
  EXPECT_EQ(clip.GetAsImage().pixelColor(1, 1), QColor(Qt::red));
  clip.Clear();
  EXPECT_FALSE(clip.HasText());
  EXPECT_EQ(clip.GetAsText(), "");
}

} // namespace
