// The indicator search over the demo task: what each option finds, the
// refusals of the options, and the command's windows.
#include "totals/forms/indicators/indicator_search_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/totals/forms/totals_command_fixture.h"

namespace {

using IndicatorSearchTest = totalstest::TTotalsCommandFixture;

TEST_F(IndicatorSearchTest, EachOptionFindsItsCells) {
  // The caption gets a capitalised Latin word so that case has something to act on: "revenue"
  // finds it without soMatchCase and misses it with that flag.
  taskmodel::FileReportOf(Task(), "LRB")->DataCellByRef("B2")->DetailName = "LRB Revenue";
  struct Case {
    const char *text;
    std::uint8_t flags;
    std::vector<std::string> cells;
  };
  // "资产合计" is part of the captions of B2 and B3, so the plain search finds both and the whole-word
  // search finds neither. The longer text is a whole word in B2 alone. The kind flag decides which
  // reports are searched.
  const Case cases[] = {
      {"资产合计", totals::soDataReports, {"ZCFZB->B2", "ZCFZB->B3"}},
      {"资产合计", totals::soDataReports | totals::soWholeWord, {}},
      {"流动资产合计", totals::soDataReports | totals::soWholeWord, {"ZCFZB->B2"}},
      {"revenue", totals::soDataReports, {"LRB->B2"}},
      {"revenue", totals::soDataReports | totals::soMatchCase, {}},
      {"资产合计", totals::soAnalysisReports, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + std::to_string(c.flags));
    std::vector<std::string> cells;
    for (const totals::TIndicatorHit &hit : totals::SearchIndicators(Task(), c.text, c.flags))
      cells.push_back(hit.ReportName + "->" + hit.CellName);
    // Vectors are compared, so the order of the hits counts as well as their number.
    EXPECT_EQ(cells, c.cells);
  }
  // The match drawn is the caption's, not the cell name's.
  const auto hits = totals::SearchIndicators(Task(), "lrb", totals::soDataReports);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Line, "LRB->B2:指标名称:LRB Revenue");
  EXPECT_EQ(hits[0].Line.substr(hits[0].Position, hits[0].Length), "LRB");
  // The line holds "LRB" twice. Offset 0 would be the report name in front of the arrow, so the
  // position must lie further on.
  EXPECT_GT(hits[0].Position, 0u);

  EXPECT_EQ(totals::SearchTextRefusal(" \t"), "必须要指定查找文字!");
  EXPECT_EQ(totals::SearchTextRefusal(" a"), "");
  // Toggling the single kind that is set leaves it set, so a search keeps at least one kind of
  // report; toggling the other kind adds it.
  EXPECT_EQ(totals::ToggleSearchKind(totals::soDataReports, totals::soDataReports),
            totals::soDataReports);
  EXPECT_EQ(totals::ToggleSearchKind(totals::soDataReports, totals::soAnalysisReports),
            totals::soDataReports | totals::soAnalysisReports);
}

TEST_F(IndicatorSearchTest, TheCommandListsTheCellsAndShowsTheOneLocated) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &options = dynamic_cast<totals::TfrmSearchOption &>(dialog);
    EXPECT_TRUE(options.ChkData->isChecked());
    EXPECT_FALSE(options.BtnStart->isEnabled());
    options.ChkData->click(); // the last kind stays ticked
    EXPECT_TRUE(options.ChkData->isChecked());
    options.EdtText->setEditText(gbk::ToQString("资产合计"));
    EXPECT_TRUE(options.BtnStart->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(options, "TfrmSearchOption"));
    options.accept();
  });
  Act("aSearchZb").trigger();
  // The result window is still a child of the main form after the command returns, so the test can
  // work with it outside the script.
  totals::TfrmSearchResult *result = form.findChild<totals::TfrmSearchResult *>();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->List->count(), 2);
  EXPECT_TRUE(testsupport::SavePicture(*result, "TfrmSearchResult"));
  // Row 1 is the second hit, ZCFZB->B3, so locating it must move both the report and the current
  // cell.
  result->List->setCurrentRow(1);
  result->LocateSelected();
  EXPECT_EQ(Book().CurrentReport()->Name, "ZCFZB");
  ASSERT_TRUE(Book().CurrentSheet()->Model->CurrentCell());
  EXPECT_EQ(Book().CurrentSheet()->Model->CurrentCell()->CellName(), "B3");
  result->close();

  dialogs.Then([](QDialog &dialog) {
    dynamic_cast<totals::TfrmSearchOption &>(dialog).EdtText->setEditText("xyz");
    dialog.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aSearchZb").trigger();
  // The three texts are the option window of the first run, the option window of the second and
  // the message box; the result window adds none.
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "找不到\"xyz\"");
}

} // namespace
