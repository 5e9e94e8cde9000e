/*
 * Checks the analysis templates, texts with directives such as <%=...%>, <%IIF...%> and
 * <%PRINT...%>, from their syntax up to the editor window. TSynCheck reads a template document,
 * asks an ITempletHost about expressions and objects, and raises an exception with message and
 * position at a fault; a good template becomes a list of clauses, which a run writes into a second
 * document. Most tests put a small fake host behind it, and one uses a real task with a chart. The
 * rest cover the directive texts the editor inserts, find and replace, and saving and importing
 * through the form with scripted dialogs.
 */
#include "reports/templates/templet_check.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTreeWidget>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "reports/charts/chart_list.h"
#include "reports/forms/analyse_templet.h"
#include "reports/forms/anlalyse_temple_form.h"
#include "reports/forms/templates/obj_sel_view.h"
#include "reports/templates/templet_editing.h"
#include "tests/reports/chart_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

// B0->C2 is 123 (a number); B0->C2>100 holds, B0->C2<100 does not;
// report B0 (any case) and chart 图1 exist.
class TempletFakeHost : public reports::ITempletHost {
public:
  // Answers N for a number and L for a condition, the two kinds the checker has to tell apart. Any
  // other text raises an error that starts with the text itself, which the case for "bad" relies
  // on.
  char ExpType(const std::string &text) override {
    if (text == "B0->C2")
      return 'N';
    if (text == "B0->C2>100" || text == "B0->C2<100" || text == "B0->C2=100")
      return 'L';
    throw rtl::Exception(text + " 公式错误");
  }
  std::string ExpValue(const std::string &text) override {
    ++evaluated;
    if (text == "B0->C2")
      return "123.00";
    // The value of a condition is a letter: F for B0->C2<100, which sends a run into the ELSE
    // branch or past the clause, and T otherwise.
    return text == "B0->C2<100" ? "F" : "T";
  }
  std::vector<reports::TTempletObject> ObjectList(int kind) override {
    if (kind == 1)
      return {{"B0", "资产"}};
    return {{"图1", "收入"}};
  }
  bool ObjectExists(const std::string &name, int kind) override {
    // Reports are found in any case, so "rpt b0" works in the run test; a chart name has to match
    // exactly.
    return kind == 1 ? gbk::SameText(name, "B0") : name == "图1";
  }
  QImage ObjectPicture(const std::string &, int kind, int &height, int &width) override {
    // Height and width go in as the directive gave them and come back as used. A chart without a
    // size arrives with zeros and leaves as 480 wide and 270 high; a given size is kept.
    if (kind == 2) {
      width = width ? width : 480;
      height = height ? height : 270;
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  }
  int evaluated = 0;
};

QString TempletQ(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// Opens all conditions before closing any, so the text is exactly depth levels deep: Nested(2) is
// two IIF directives followed by two ENDIF directives, with no text between them.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<%IIF B0->C2>100%>";
  for (int i = 0; i < depth; ++i)
    text += "<%ENDIF%>";
  return text;
}

class TempletCheck : public ::testing::Test {
protected:
  // The Qt application has to exist before the tests build documents with fonts, and the window in
  // the last test needs it too.
  static void SetUpTestSuite() { testsupport::EnsureApplication("reports_tests"); }
  TempletFakeHost host;
};

TEST_F(TempletCheck, TemplatesAreCheckedWithTheMessageAndPositionOfTheFault) {
  // Accepted rows show that keywords work in any case and that longer words such as "iiff" are
  // plain text. Positions count characters from the start of the template, not bytes: in "<%PRINT
  // CHT 图2%>" twelve characters come before the name and it has two, which gives 14, just behind
  // it.
  struct Case {
    std::string templet;
    std::string message; // empty: accepted
    int position;        // -1: not compared
  } cases[] = {
      {"<%=B0->C2%>", "", 0},
      {"<%IIF B0->C2>100%>A<%ENDIF%>", "", 0},
      {"<%IIF B0->C2=100%>A<%ENDIF%>", "", 0},
      {"<%print rpt B0 270 400 %>", "", 0},
      {"<%PRINT CHT 图1%>", "", 0},
      {"<%%><% %>Printing iiff", "", 0},
      {"<%IIF B0->C2>100%>x ENDIF%>", "", 0},
      {"x <! unclosed %> PRINT", "", 0},
      {"", "", 0},
      {Nested(reports::kMaxIifNesting), "", 0},
      {"<%IIF B0->C2 = 100%>", "参数中不该出现关键字=", 13},
      {"<%PRINT TAB B0%>", "TAB 无效的对象类型", 14},
      {"<%PRINT RPT%>", "缺对象名称", 11},
      {"<%PRINT%>", "缺少打印参数", 7},
      {"<%PRINT RPT X1%>", "X1 对象不存在", 14},
      {"<%PRINT CHT 图2%>", "图2 对象不存在", 14},
      {"<%PRINT RPT B0 abc%>", "高度应该为数字", -1},
      {"<%PRINT RPT B0 1 x%>", "宽度应该为数字", -1},
      {"<%PRINT RPT B0 99999 1%>", "打印尺寸应在0到10000象素之间", -1},
      {"a Print b", "关键字 PRINT 之前没有<%标识", 7},
      {"iif x", "关键字 IIF 之前没有<%标识", 3},
      {"<%ENDIF%>", "没有匹配的IIF标识!", 7},
      {"<%IIF B0->C2>100%>A<%ELSE%>B<%ELSE%>C<%ENDIF%>", "ELSE 没有对应的 IIF 标识", 34},
      {"<! a <! b -->", "连续的两个注释头<!", 2},
      {"<%", "没有 %> 匹配的 <%", 2},
      {"<%abc%>", reports::TempletSyntaxHelp("abc"), 2},
      {"<%<!", "不匹配的关键字： <!", 2},
      {"a %> b", "%> 没有与之对应的 <%", 4},
      {"a --> b", "没有相应的注释开始符号 <!", 5},
      {"<%IIF B0->C2>100%>A", "没有对应的ENDIF结束符号", 19},
      {"<!c--><%IIF B0->C2>100%>A", "没有对应的ENDIF结束符号", 2},
      {"<%IIF %>", " 不是合法的条件表达式", 6},
      {"<%IIF B0->C2%>", "B0->C2 不是合法的条件表达式", 12},
      {"<%=bad%>", "bad 公式错误", 6},
      {"<%=B0->C2", "缺少: %>", 9},
      {"<%IIF B0->C2>100%>A<%ENDIF x%>", "当前位置缺少：%>", 27},
      {Nested(reports::kMaxIifNesting + 1), "IIF嵌套不能超过64层", -1},
  };
  for (const Case &c : cases) {
    QTextDocument doc;
    doc.setPlainText(TempletQ(c.templet));
    reports::TSynCheck check(doc, host);
    // The same checker is used twice, so state left by a failed first round would show up as a
    // different message or position.
    for (int round = 0; round < 2; ++round) { // a second check says the same
      std::string failure;
      try {
        check.CheckOnly();
      } catch (const rtl::Exception &e) {
        failure = e.Message;
      }
      std::string message;
      // Splits the raised text into the message and the place of the fault. With nothing raised
      // the message stays empty, which is what accepted rows expect.
      const int position = reports::TempletErrorPosition(failure, message);
      EXPECT_EQ(message, c.message) << c.templet;
      // The position is compared for faults with a known place; the 0 in accepted rows is a filler
      // and is never read.
      if (!c.message.empty() && c.position >= 0) {
        EXPECT_EQ(position, c.position) << c.templet;
      }
      // CheckOnly leaves no clauses behind, whether the template passed or not. Check, used
      // further down, keeps them for Run.
      EXPECT_TRUE(check.Clauses().empty()) << c.templet;
    }
  }
}

TEST_F(TempletCheck, ARunWritesTextValuesChosenBranchesAndPictures) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  QTextCharFormat plain;
  plain.setFontPointSize(11);
  cursor.insertText(TempletQ("收入<%="), plain);
  // The expression alone is red and bold, not the marks around it, so the test can tell which
  // format the value takes over.
  QTextCharFormat red = plain;
  red.setForeground(QColor(255, 0, 0));
  red.setFontWeight(QFont::Bold);
  cursor.insertText("B0->C2", red);
  // The first condition holds and gives A, the second does not and gives D, the third does not and
  // has no ELSE, so it writes nothing; the remark is dropped. Together with the value this reads
  // 收入123.00元;AD.
  cursor.insertText(TempletQ("%>元;<%IIF B0->C2>100%>A<%ELSE%>B<%ENDIF%>"
                             "<%IIF B0->C2<100%>C<%ELSE%>D<%ENDIF%>"
                             "<%IIF B0->C2<100%>E<%ENDIF%>.<!注释-->"),
                    plain);
  cursor.insertBlock();
  cursor.insertText(TempletQ("<%PRINT CHT 图1%><%print rpt b0 30 40%>"), plain);
  reports::TSynCheck check(doc, host);
  QTextDocument out;
  check.CheckAndRun(out);
  EXPECT_TRUE(check.Clauses().empty());
  // A picture counts as one character in a text document, the object replacement character, so two
  // of them stand for the chart and the report.
  EXPECT_EQ(out.toPlainText(), TempletQ("收入123.00元;AD.\n") + QChar::ObjectReplacementCharacter +
                                   QChar::ObjectReplacementCharacter);
  QTextCursor at(&out);
  // A cursor reports the format of the character before it. Position 3 is therefore the 1 of
  // 123.00, behind the two characters 收入, and position 1 below is the first plain character.
  at.setPosition(3);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  at.setPosition(1);
  EXPECT_EQ(at.charFormat().fontPointSize(), 11);
  std::vector<QSize> sizes;
  // The pictures are in the block opened by insertBlock, and the loop takes the size from the
  // format of each fragment there.
  for (QTextBlock::iterator it = out.lastBlock().begin(); !it.atEnd(); ++it) {
    const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
    sizes.emplace_back(static_cast<int>(image.width()), static_cast<int>(image.height()));
  }
  // The directive names the height first: "30 40" means 30 high and 40 wide, while QSize takes the
  // width first. The chart had no size and shows the host's 480 by 270.
  EXPECT_EQ(sizes, (std::vector<QSize>{{480, 270}, {40, 30}}));
}

TEST_F(TempletCheck, LongTemplatesNeedNoDeepStack) {
  std::string text;
  // Many conditions in a row, followed by one chain at the nesting limit. A checker or run that
  // called itself once for each directive would go about 20000 calls deep here.
  for (int i = 0; i < 20000; ++i)
    text += "<%IIF B0->C2>100%>a<%ELSE%>b<%ENDIF%> ";
  text += Nested(reports::kMaxIifNesting);
  QTextDocument doc;
  doc.setPlainText(TempletQ(text));
  reports::TSynCheck check(doc, host);
  check.Check();
  // The count fits two top-level clauses a round, the condition and the blank behind it, and one
  // for the nested chain: 20000 * 2 + 1. Clauses inside branches are not counted here.
  EXPECT_EQ(check.Clauses().size(), 40001u);
  QTextDocument out;
  check.Run(out);
  // One a for each condition; the chain at the end adds none, since it holds no text.
  EXPECT_EQ(out.toPlainText().count('a'), 20000);
}

// Branches grow around a condition nested in them: the clauses before and
// after the inner condition keep their order and their values.
TEST_F(TempletCheck, BranchesKeepTheirClausesAroundANestedCondition) {
  // The expected text grows along with the template. The outer condition holds, so its branch is
  // written: 300 pairs of x and value, the ELSE part of the inner condition, then 300 pairs of z
  // and value.
  std::string text = "<%IIF B0->C2>100%>", expected;
  for (int i = 0; i < 300; ++i) {
    text += "x<%=B0->C2%>";
    expected += "x123.00";
  }
  // The inner condition is false, so "no" is left out and the run of y behind ELSE is written,
  // between the x and the z clauses.
  text += "<%IIF B0->C2<100%>no<%ELSE%>";
  for (int i = 0; i < 300; ++i)
    text += "y";
  expected += std::string(300, 'y');
  text += "<%ENDIF%>";
  for (int i = 0; i < 300; ++i) {
    text += "z<%=B0->C2%>";
    expected += "z123.00";
  }
  // The ELSE here belongs to the outer condition, as the inner one was closed before it. The full
  // stop shows that the run goes on behind the outer ENDIF.
  text += "<%ELSE%>never<%ENDIF%>.";
  expected += ".";
  QTextDocument doc;
  doc.setPlainText(TempletQ(text));
  reports::TSynCheck check(doc, host);
  QTextDocument out;
  check.CheckAndRun(out);
  EXPECT_EQ(out.toPlainText(), TempletQ(expected));
}

TEST_F(TempletCheck, TheTaskGivesValuesConditionsAndPicturesOfItsCurrentUnit) {
  charttest::ChartDrawSession session;
  auto chart = std::make_unique<reports::TChatInfo>();
  chart->Name = "图1";
  chart->Rpf = "SZ";
  reports::TSeryInfo serie;
  serie.Title = "收支";
  serie.zbNames = charttest::ChartDrawNames(4);
  serie.zbCaptions = "a|b|c|d|";
  chart->AddSerie(serie);
  // The task's chart list takes the chart over; the pointer here is empty afterwards. The chart
  // has to be in the list before the templates below name it.
  reports::TaskCharts(*session.task).AddChart(std::move(chart));
  // The real host in place of the fake one: expressions, objects and pictures now come from the
  // session's task.
  reports::TAnalyseTemplet templet(*session.host.calc, nullptr);
  // What the object choice lists: the open reports in order, the charts.
  std::string listed;
  for (int kind : {1, 2})
    for (const reports::TTempletObject &object : templet.ObjectList(kind))
      listed += object.Name + "=" + object.Title + " ";
  // The blank right behind the equals sign shows that the report is listed with an empty title.
  // For the chart below the title is left open.
  EXPECT_NE(listed.find("SZ= "), std::string::npos) << listed;
  EXPECT_NE(listed.find("图1="), std::string::npos) << listed;

  QTextDocument doc;
  doc.setPlainText(TempletQ("<%=SZ->B3%>;<%IIF SZ->B2>5%>大<%ELSE%>小<%ENDIF%>;"
                            "<%IIF SZ->B2<5%>小<%ENDIF%>\n<%PRINT CHT 图1%><%print rpt sz%>"));
  reports::TSynCheck check(doc, templet);
  QTextDocument out;
  // The six characters are the number 20, a semicolon, 大, a semicolon and the line break. The
  // pictures come behind them and are checked by size.
  check.CheckAndRun(out);
  // Numbers as the cell formats them; the false condition writes nothing.
  EXPECT_EQ(out.toPlainText().left(6), TempletQ("20;大;\n"));
  std::vector<QSize> sizes;
  for (QTextBlock::iterator it = out.lastBlock().begin(); !it.atEnd(); ++it) {
    const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
    sizes.emplace_back(static_cast<int>(image.width()), static_cast<int>(image.height()));
  }
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], QSize(480, 270));
  // The report was printed without a size, so its width depends on the drawn sheet and gets just a
  // lower bound.
  EXPECT_GT(sizes[1].width(), 5);

  struct Case {
    const char *templet, *message;
  } cases[] = {
      {"<%IIF SZ->B2%>x<%ENDIF%>", "SZ->B2 不是合法的条件表达式"},
      {"<%PRINT CHT 图9%>", "图9 对象不存在"},
      {"<%PRINT RPT QQ%>", "QQ 对象不存在"},
  };
  // The faults of the table above once more, now judged by the real host: a cell that is a number
  // is no condition, and unknown charts and reports are refused.
  for (const Case &c : cases) {
    QTextDocument bad;
    bad.setPlainText(TempletQ(c.templet));
    reports::TSynCheck failing(bad, templet);
    std::string message;
    try {
      failing.CheckOnly();
    } catch (const rtl::Exception &e) {
      reports::TempletErrorPosition(e.Message, message);
    }
    EXPECT_EQ(message, c.message) << c.templet;
  }
  // A formula that does not compile says so with its text first.
  QTextDocument broken;
  broken.setPlainText(TempletQ("<%=SZ->B2+%>"));
  reports::TSynCheck compiling(broken, templet);
  try {
    compiling.CheckOnly();
    ADD_FAILURE() << "accepted";
  } catch (const rtl::Exception &e) {
    // Searching backwards from 0 can match at the very start and nowhere else, so this asks
    // whether the message begins with the formula. The reason behind it is not compared.
    EXPECT_EQ(e.Message.rfind("SZ->B2+ ", 0), 0u) << e.Message;
  }
}

TEST_F(TempletCheck, InsertedDirectivesPassTheCheckAndReplaceAllGoesOnBehindEachReplacement) {
  // IifDirective takes out the blanks around the operator. They are not harmless: the table of
  // faults above refuses "B0->C2 = 100" because of the free-standing equals sign.
  const struct {
    std::string directive, expected;
  } inserts[] = {
      {reports::IifDirective(" B0->C2 = 100 "), "<%iif B0->C2=100 %>"},
      {reports::FormulaDirective("B0->C2"), "<%=B0->C2 %>"},
      {reports::FormulaDirective("=B0->C2"), "<%=B0->C2 %>"},
      {reports::ObjectDirective(1, "B0", 270, 400), "<% print rpt B0 270 400  %>"},
      {reports::ObjectDirective(2, "图1", 270, 400), "<% print cht 图1 270 400  %>"},
  };
  for (const auto &c : inserts) {
    EXPECT_EQ(c.directive, c.expected);
    QTextDocument doc;
    // An IIF needs its ENDIF to pass, so it is completed with both branches. The other directives
    // are checked alone, because an ELSE or ENDIF without an IIF is itself a fault.
    doc.setPlainText(
        TempletQ(c.directive + "x" + reports::ElseDirective + "y" + reports::EndifDirective));
    if (c.directive.find("iif") == std::string::npos)
      doc.setPlainText(TempletQ(c.directive));
    reports::TSynCheck check(doc, host);
    EXPECT_NO_THROW(check.CheckOnly()) << c.directive;
  }
  // Quoted texts keep their blanks.
  EXPECT_EQ(reports::IifDirective("A = \"x = y\""), "<%iif A=\"x = y\" %>");

  // In the second row each a becomes aa and the search goes on behind it. Searching the inserted
  // text again would find a new a each time and never end. The third row shows that case is
  // ignored with the first flag off.
  const struct {
    const char *text, *find, *replacement, *result;
    int replaced;
  } replacements[] = {
      {"aaa", "a", "b", "bbb", 3},
      {"aa", "a", "aa", "aaaa", 2},
      {"Ab ab", "ab", "x", "x x", 2},
      {"abc", "d", "x", "abc", 0},
  };
  for (const auto &c : replacements) {
    QTextDocument doc(TempletQ(c.text));
    EXPECT_EQ(
        reports::ReplaceAllInDocument(doc, TempletQ(c.find), TempletQ(c.replacement), false, false),
        c.replaced)
        << c.text;
    EXPECT_EQ(doc.toPlainText(), TempletQ(c.result)) << c.text;
  }
  QTextDocument doc(TempletQ("ab Ab abc"));
  // The occurrences start at 0, 3 and 6. Matching case skips the lower-case one at 0.
  EXPECT_EQ(reports::FindInDocument(doc, TempletQ("Ab"), 0, true, false).selectionStart(), 3);
  // Starting at 1 leaves the first occurrence behind; without matching case the next is Ab at 3.
  EXPECT_EQ(reports::FindInDocument(doc, TempletQ("ab"), 1, false, true).selectionStart(), 3);
  // The last abc starts at 6, before the starting point 8, and the search does not wrap round, so
  // the cursor is null.
  EXPECT_TRUE(reports::FindInDocument(doc, TempletQ("abc"), 8, false, false).isNull());
}

TEST_F(TempletCheck, TheEditorInsertsAtTheCaretAndFindsInTheCurrentView) {
  testsupport::TempDir dir;
  reports::TfrmAnlalyseTemple form(dir.path().string() + "/", host, nullptr);
  form.TemplateView()->setPlainText(TempletQ("甲乙"));
  QTextCursor caret = form.TemplateView()->textCursor();
  // The caret goes between the two characters, so the expected text shows an insertion there and
  // not at either end.
  caret.setPosition(1);
  form.TemplateView()->setTextCursor(caret);
  form.findChild<QPushButton *>(QStringLiteral("ENDIF"))->click();
  EXPECT_EQ(form.TemplateView()->toPlainText(), TempletQ("甲<%endif%>乙"));
  EXPECT_TRUE(form.FindNext("endif", true));
  EXPECT_EQ(form.TemplateView()->textCursor().selectedText(), QStringLiteral("endif"));
  EXPECT_EQ(form.ReplaceAll("endif", "ENDIF"), 1);
  testsupport::TScriptedDialogs dialogs;
  // The box has to be scripted before FindNext is called, since the call returns after the box is
  // closed.
  dialogs.Then([](QDialog &box) {
    EXPECT_EQ(static_cast<QMessageBox &>(box).text(), TempletQ("没有找到:丙"));
    box.accept();
  });
  EXPECT_FALSE(form.FindNext("丙", true));

  // A report chosen with its print size; a size that is no number is
  // refused and the choice stays open.
  form.TemplateView()->moveCursor(QTextCursor::End);
  dialogs.Then([&](QDialog &dialog) {
    auto &view = dynamic_cast<reports::TObjSelView &>(dialog);
    ASSERT_EQ(view.List()->topLevelItemCount(), 1);
    EXPECT_FALSE(view.PreviewButton()->isEnabled());
    view.List()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(view.PreviewButton()->isEnabled());
    testsupport::SavePicture(view, "TObjSelView");
    view.HeightEdit()->setText(QStringLiteral("27x"));
    // The message box opens while this handler is still running inside the choice dialog, so it
    // gets a script of its own, set before the click.
    testsupport::TScriptedDialogs inner;
    inner.Then([](QDialog &box) {
      EXPECT_EQ(static_cast<QMessageBox &>(box).text(), TempletQ("'27x' 不是有效的整数"));
      box.accept();
    });
    view.InsertButton()->click();
    // After the refused number the dialog has not been accepted, so the same dialog can be
    // corrected and used again.
    EXPECT_EQ(view.result(), QDialog::Rejected);
    view.HeightEdit()->setText(QStringLiteral("270"));
    view.InsertButton()->click();
  });
  form.findChild<QPushButton *>(TempletQ("报表"))->click();
  // The 270 was typed in above; the width was not touched, so 400 is what the dialog offered.
  EXPECT_TRUE(form.TemplateView()->toPlainText().endsWith(TempletQ("<% print rpt B0 270 400  %>")));

  // Saved as plain or rich text; imported twice: a and a(1), with a notice.
  const std::string text = fs::FromNative((dir.path() / "a.txt").string());
  const std::string rich = fs::FromNative((dir.path() / "a.rtf").string());
  form.SaveCurrentAs(text);
  form.SaveCurrentAs(rich);
  // The plain file holds GBK bytes, so the text of the view is converted before the two are
  // compared.
  EXPECT_EQ(*fs::ReadFile(text), gbk::FromQString(form.TemplateView()->toPlainText()));
  dialogs.Then([](QDialog &box) { // the changed template: not saved
    static_cast<QMessageBox &>(box).button(QMessageBox::No)->click();
  });
  // The new template is named after the file, without folder and extension: a.rtf becomes a.
  form.ImportTemplet(rich);
  EXPECT_EQ(form.List()->currentItem()->text(), QStringLiteral("a"));
  // The name a is taken by the first import, so the second gets a(1). No question about saving
  // comes first this time, as the template just imported was not changed.
  dialogs.Then([](QDialog &box) {
    EXPECT_EQ(static_cast<QMessageBox &>(box).text(),
              TempletQ("分析模板 \"a\" 已经存在，导入后将命名为 a(1)"));
    box.accept();
  });
  form.ImportTemplet(text);
  EXPECT_EQ(form.List()->currentItem()->text(), QStringLiteral("a(1)"));
  EXPECT_TRUE(form.TemplateView()->toPlainText().endsWith(TempletQ("<% print rpt B0 270 400  %>")));
  // The import also writes the template to the form's own folder, under the new name.
  EXPECT_TRUE(fs::FileExists(form.Files().TemplatePath("a(1)")));
}

} // namespace
