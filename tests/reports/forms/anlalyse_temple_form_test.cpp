/*
 * Tests the analysis template editor from its parts up to the whole window. The first three tests
 * call the file store, the ruler arithmetic and the highlighter directly. The others trigger the
 * analyReport command, which opens the editor as a dialog. What the user would do there is queued
 * in a TScriptedDialogs before the trigger, and that handler finishes with form.reject() so that
 * trigger() can return. Message boxes raised by the form are answered by a second TScriptedDialogs
 * made inside the handler, again queued before the step that raises them.
 */
#include "reports/forms/anlalyse_temple_form.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QUrl>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/richtext/rtf_document.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "reports/forms/report_commands.h"
#include "reports/forms/templates/templet_highlight.h"
#include "reports/templates/templet_ruler.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TScriptedDialogs;

TEST(TempletFiles, NamesStayPlainAndUniqueAndRenamesMoveTheFiles) {
  testsupport::TempDir dir;
  // The folder is handed over with its closing slash; the second store built at the end of the
  // test gets the same string.
  const std::string folder = dir.path().string() + "/";
  reports::TTempletFiles files(folder);
  // Each call takes the next free number and also creates the template file, which is why the
  // second name is already refused as taken below.
  EXPECT_EQ(files.NewEntry(), "分析报告(1)");
  EXPECT_EQ(files.NewEntry(), "分析报告(2)");
  struct Case {
    // An empty refusal means the name is accepted. Names are judged after trimming: two spaces
    // count as empty, and " 分析报告(1) " is the entry's own name, so it is not reported as taken.
    const char *name, *refusal;
  } cases[] = {
      {"  ", reports::TempletNameEmptyText},
      {"分析报告(2)", reports::TempletNameTakenText},
      {"../x", "模板名称不合法:../x"},
      {"a\\b", "模板名称不合法:a\\b"},
      {" 分析报告(1) ", ""},
      {"月报", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(files.CheckNewName("分析报告(1)", c.name), c.refusal) << c.name;
  // Rename applies the same check as CheckNewName but throws. It has to refuse before it touches
  // the disk, so the old template must still be there afterwards.
  EXPECT_THROW(files.Rename("分析报告(1)", "../x"), rtl::Exception);
  EXPECT_TRUE(fs::FileExists(files.TemplatePath("分析报告(1)")));
  // NewEntry is followed by a hand-written report file, so that the rename has both files of the
  // entry to move.
  rtl::SaveFileAtomic(files.ReportPath("分析报告(1)"), "r");
  // The spaces around the new name are trimmed before the files are moved. The renamed entry keeps
  // its place at the front of Names() instead of going to the end.
  files.Rename("分析报告(1)", " 月报 ");
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"月报", "分析报告(2)"}));
  EXPECT_TRUE(fs::FileExists(files.TemplatePath("月报")));
  EXPECT_TRUE(fs::FileExists(files.ReportPath("月报")));
  EXPECT_FALSE(fs::FileExists(files.TemplatePath("分析报告(1)")));
  files.Delete("月报");
  EXPECT_FALSE(fs::FileExists(files.ReportPath("月报")));
  // A second store on the same folder knows only what the first one left on disk, so this shows
  // that the rename and the deletion were not just changes in memory.
  EXPECT_EQ(reports::TTempletFiles(folder).Names(), std::vector<std::string>{"分析报告(2)"});
}

// Indents are in points and markers in pixels, at 4 pixels to 3 points. With indents 30, 15, 12
// and width 600, First stands at 2 + 30 * 4/3 = 42, Left at 2 + (30 + 15) * 4/3 = 62 and Right at
// 600 - 14 - 12 * 4/3 = 570. Left counts from First, so -18 after 36 is a hanging indent at 2 + 18
// * 4/3 = 26.
TEST(TempletRuler, MarkersStandAtTheIndentsAndDropsGiveThemBack) {
  struct Case {
    reports::TParagraphIndents indents;
    int width;
    reports::TRulerMarkers markers;
  } cases[] = {
      {{0, 0, 0}, 600, {2, 2, 586}},
      {{30, 15, 12}, 600, {42, 62, 570}},
      {{36, -18, 0}, 400, {50, 26, 386}},
  };
  for (const Case &c : cases) {
    const reports::TRulerMarkers m = reports::RulerMarkersOf(c.indents, c.width);
    // std::tie compares the three members at once, so the marker struct needs no equality operator
    // of its own.
    EXPECT_EQ(std::tie(m.First, m.Left, m.Right),
              std::tie(c.markers.First, c.markers.Left, c.markers.Right))
        << c.indents.First << "," << c.indents.Left << "," << c.indents.Right;
    // Grabbed in the middle of a marker (4 pixels in), dropped where it stands.
    EXPECT_EQ(reports::FirstIndentAt(m.First, 4), c.indents.First);
    // The left indent is relative to the first line's, so the way back from pixels needs First
    // too: marker 62 means 45 points, and 45 - 30 gives 15.
    EXPECT_EQ(reports::LeftIndentAt(m.Left, 4, c.indents.First), c.indents.Left);
    EXPECT_EQ(reports::RightIndentAt(c.width, m.Right, 4), c.indents.Right);
    // A paragraph keeps the indents it is given.
    QTextBlockFormat format;
    // The pair SetIndents and IndentsOf must be exact inverses, also for the negative left indent,
    // because the ruler reads back what it wrote.
    reports::SetIndents(format, c.indents);
    const reports::TParagraphIndents back = reports::IndentsOf(format);
    EXPECT_EQ(std::tie(back.First, back.Left, back.Right),
              std::tie(c.indents.First, c.indents.Left, c.indents.Right));
  }
}

// The colour of the character at a position of the view's text.
QColor ColourAt(QTextEdit &view, int position) {
  // A QTextCursor reports the format of the character before it, so the cursor is set one place
  // further on to read the character at the position itself.
  QTextCursor cursor(view.document());
  cursor.setPosition(position + 1);
  return cursor.charFormat().foreground().color();
}

// A piece is looked up by its first occurrence and the colour of its first character is compared.
// "PRINTER" starts with the letters of a directive and must stay plain, while the lower-case
// "else" is coloured like an upper-case keyword.
TEST(TempletHighlight, KeywordsAndCommentMarksTakeTheirColoursAlone) {
  testsupport::EnsureApplication("reports_tests");
  QTextEdit view;
  const QString text = gbk::ToQString("<%IIF A>0%>x<! note -->PRINTER <%else%>");
  view.setPlainText(text);
  view.document()->setModified(false);
  reports::THighLight highlight(view);
  highlight.HighlightAll();
  const QColor blue(0, 0, 255), red(255, 0, 0);
  const struct {
    const char *piece;
    // An invalid colour stands for text without a colour of its own; the comparison below reads it
    // as black, the colour of a brush that was never set.
    QColor colour;
  } expected[] = {{"<%IIF", blue}, {"IIF", blue}, {"%>x", blue}, {"<!", red},     {"-->", red},
                  {"else", blue},  {"A>0", {}},   {"note", {}},  {"PRINTER", {}}, {"x<!", {}}};
  for (const auto &e : expected) {
    const int at = static_cast<int>(text.indexOf(gbk::ToQString(e.piece)));
    ASSERT_GE(at, 0) << e.piece;
    EXPECT_EQ(ColourAt(view, at), e.colour.isValid() ? e.colour : QColor(Qt::black)) << e.piece;
  }
  // Colouring changes character formats but must not count as an edit, since the modified flag
  // decides whether the editor asks about saving.
  EXPECT_FALSE(view.document()->isModified());

  // Typed key by key, a directive is coloured as it is written.
  QTextEdit typed;
  reports::THighLight typing(typed);
  for (const char c : std::string("ab <%else%>")) {
    // The key goes to the view first and KeyUp is called after it, so the highlighter sees the
    // text with the new character already in it.
    QTest::keyClick(&typed, c);
    typing.KeyUp(c == ' ' ? static_cast<int>(Qt::Key_Space) : static_cast<int>(c));
  }
  EXPECT_EQ(ColourAt(typed, 3), blue); // "<%"
  EXPECT_EQ(ColourAt(typed, 5), blue); // "else"
  EXPECT_EQ(ColourAt(typed, 9), blue); // "%>"
  EXPECT_EQ(ColourAt(typed, 0), QColor(Qt::black));
}

class AnalysisReportCommandTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    // A static SetUpTestSuite hides the one of the base class, so the base version has to be
    // called by hand. It runs before the report commands are installed.
    runtime::testing::TCommandFixture::SetUpTestSuite();
    reports::InstallReportCommands();
  }
};

TEST_F(AnalysisReportCommandTest, TheEditorChecksAndGeneratesTheDemoTemplate) {
  TScriptedDialogs dialogs;
  // The path is known only while the form exists, but the saved file is read after the dialog has
  // closed, so it is carried out of the handler by reference.
  std::string reportPath;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<reports::TfrmAnlalyseTemple &>(dialog);
    // A task without templates starts with one.
    ASSERT_EQ(form.List()->count(), 1);
    EXPECT_EQ(form.List()->item(0)->text(), gbk::ToQString("分析报告(1)"));
    form.TemplateView()->setPlainText(gbk::ToQString("资产<%=ZCFZB->B2%>元 <%PRINT RPT X9%>"));
    TScriptedDialogs inner;
    // The box blocks SyntaxCheck until it is closed, so its answer has to be queued before the
    // call.
    inner.Then([](QDialog &box) {
      EXPECT_EQ(static_cast<QMessageBox &>(box).text(), gbk::ToQString("X9 对象不存在"));
      box.accept();
    });
    EXPECT_FALSE(form.SyntaxCheck());
    // Positions count characters, not GBK bytes: "资产" takes 2 places, the directive "<%PRINT"
    // starts at 18, X9 at 30, and so its closing mark is at 32.
    EXPECT_EQ(form.TemplateView()->textCursor().position(), 32); // at the "%>" after X9
    form.TemplateView()->setPlainText(
        gbk::ToQString("资产<%=ZCFZB->B2%>元<%IIF ZCFZB->B2>0%>,为正<%ENDIF%>\n"
                       "<%PRINT RPT ZCFZB 100 200%>"));
    // Generate both fills the report view and switches to page 1. The condition ZCFZB->B2>0 holds
    // in the demo data, so the text up to ENDIF follows "元" directly.
    ASSERT_TRUE(form.Generate());
    EXPECT_EQ(form.Pages()->currentIndex(), 1);
    EXPECT_TRUE(form.ReportView()->toPlainText().startsWith(gbk::ToQString("资产")));
    EXPECT_TRUE(form.ReportView()->toPlainText().contains(gbk::ToQString("元,为正")));
    reportPath = form.Files().ReportPath("分析报告(1)");
    testsupport::SavePicture(form, "TfrmAnlalyseTemple");
    form.reject();
  });
  Act("analyReport").trigger();
  ASSERT_TRUE(fs::FileExists(reportPath));
  // The report is loaded into a fresh document, so what is checked here went through the RTF file.
  // The table printed by PRINT RPT is an inline object there, for which Qt keeps one replacement
  // character in the plain text.
  QTextDocument saved;
  richtext::LoadRtfFile(reportPath, saved);
  EXPECT_TRUE(saved.toPlainText().contains(gbk::ToQString("元,为正")));
  EXPECT_TRUE(saved.toPlainText().contains(QChar::ObjectReplacementCharacter));
}

TEST_F(AnalysisReportCommandTest, TheReportPageGeneratesOnceAndAgainOnlyWhenAsked) {
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<reports::TfrmAnlalyseTemple &>(dialog);
    const std::string report = form.Files().ReportPath("分析报告(1)");
    form.TemplateView()->setPlainText(gbk::ToQString("资产<%=ZCFZB->B2%>元"));
    // No report yet: the report page generates and keeps it.
    form.Pages()->setCurrentIndex(1);
    ASSERT_TRUE(fs::FileExists(report));
    EXPECT_TRUE(form.ReportView()->toPlainText().endsWith(gbk::ToQString("元")));
    form.Pages()->setCurrentIndex(0);
    // This cursor is separate from the view's own, so the text is changed without moving the
    // caret.
    QTextCursor end(form.TemplateView()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(gbk::ToQString("整"));
    // The template changed: the stored report is shown unless a refresh
    // is wanted.
    TScriptedDialogs asked;
    // After No the template still differs from the stored report, so the next visit to the report
    // page asks again; Yes then generates it anew.
    asked.Then(runtime::testing::Press(QMessageBox::No))
        .Then(runtime::testing::Press(QMessageBox::Yes));
    form.Pages()->setCurrentIndex(1);
    EXPECT_EQ(asked.texts.at(0), gbk::ToQString("模板已经改变,是否刷新报告？"));
    EXPECT_FALSE(form.ReportView()->toPlainText().endsWith(gbk::ToQString("元整")));
    // Going back to page 0 is needed, because setting the index a page widget already has signals
    // no change.
    form.Pages()->setCurrentIndex(0);
    form.Pages()->setCurrentIndex(1);
    EXPECT_TRUE(form.ReportView()->toPlainText().endsWith(gbk::ToQString("元整")));
    EXPECT_EQ(asked.texts.size(), 2u);
    // Another entry chosen on the report page: its report is generated
    // when it has none, and the first one's stored report comes back.
    const std::string other = form.Files().NewEntry();
    // NewEntry creates the files' entry but not the row in the form, so the row is added by hand
    // before it is chosen.
    form.List()->addItem(gbk::ToQString(other));
    form.List()->setCurrentRow(1);
    EXPECT_TRUE(fs::FileExists(form.Files().ReportPath(other)));
    EXPECT_EQ(form.Pages()->currentIndex(), 1);
    form.List()->setCurrentRow(0);
    EXPECT_TRUE(form.ReportView()->toPlainText().endsWith(gbk::ToQString("元整")));
    form.reject();
  });
  Act("analyReport").trigger();
}

TEST_F(AnalysisReportCommandTest, TheToolBarAndTheRulerFormatTheTemplate) {
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<reports::TfrmAnlalyseTemple &>(dialog);
    QTextEdit &view = *form.TemplateView();
    view.setPlainText(gbk::ToQString("第一段\n第二段"));
    // The form's modified panel follows this flag, so it is cleared to have a known start before
    // the tool bar is refreshed.
    view.document()->setModified(false);
    form.RefreshToolBar();
    EXPECT_EQ(form.ModifiedPanel()->text(), QString());
    EXPECT_EQ(form.FontSizeBox()->value(), 11);
    // The first paragraph selected: bold, 14 points, centred, bulleted.
    QTextCursor cursor(view.document());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // The commands work on the view's own cursor; moving the local copy has no effect until it is
    // set back.
    view.setTextCursor(cursor);
    form.Command("Bold")->trigger();
    form.FontSizeBox()->setValue(14);
    form.Command("AlignCenter")->trigger();
    form.Command("Bullets")->trigger();
    const QTextBlock first = view.document()->firstBlock();
    const QTextCharFormat made = first.begin().fragment().charFormat();
    EXPECT_EQ(made.fontWeight(), QFont::Bold);
    EXPECT_EQ(made.fontPointSize(), 14);
    EXPECT_TRUE(first.blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_NE(first.textList(), nullptr);
    EXPECT_EQ(view.document()->lastBlock().charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(form.ModifiedPanel()->text(), gbk::ToQString("已经修改"));
    // The second paragraph's caret: the tool bar follows it.
    cursor.movePosition(QTextCursor::End);
    view.setTextCursor(cursor);
    EXPECT_FALSE(form.Command("Bold")->isChecked());
    EXPECT_TRUE(form.Command("AlignLeft")->isChecked());
    EXPECT_EQ(gbk::FromQString(form.PositionPanel()->text()), reports::PositionPanelText(2, 4, 7));
    // The ruler's indents go to the paragraph and its markers follow.
    form.SetIndents({30, 15, 12});
    EXPECT_EQ(reports::IndentsOf(view.document()->lastBlock().blockFormat()).First, 30);
    EXPECT_EQ(form.Ruler()->Markers().Left, 62);
    // A right marker dragged 24 pixels to the left indents the right side
    // by 18 points more.
    QWidget &ruler = *form.Ruler();
    // The marker is grabbed 4 pixels in from its left edge, the same grip the ruler test uses, so
    // the drop moves it by exactly the 24 pixels dragged.
    const int right = form.Ruler()->Markers().Right + 4;
    QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(right, 18));
    const QPointF to(right - 24, 18);
    // The move is built by hand so that it names no button of its own but reports the left one as
    // held, which makes it a drag. 24 pixels are 18 points, and 12 + 18 gives 30.
    QMouseEvent move(QEvent::MouseMove, to, ruler.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(&ruler, &move);
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(right - 24, 18));
    EXPECT_EQ(reports::IndentsOf(view.document()->lastBlock().blockFormat()).Right, 30);
    testsupport::SavePicture(form, "TfrmAnlalyseTempleFormatted");
    // Closing asks about the changed template: Cancel keeps the window,
    // No closes it without saving.
    TScriptedDialogs asked;
    asked.Then(runtime::testing::Press(QMessageBox::Cancel))
        .Then(runtime::testing::Press(QMessageBox::No));
    form.reject();
    EXPECT_EQ(asked.texts.front(), gbk::ToQString("模板 \"分析报告(1)\" 已经改变，是否保存？"));
    // The flag must survive Cancel; if it were cleared, the second reject would close without
    // asking.
    EXPECT_TRUE(view.document()->isModified());
    form.reject(); // asked again: the first close was refused
    EXPECT_EQ(asked.texts.size(), 2u);
  });
  Act("analyReport").trigger();
}

// Files dropped on the editor: the saving question of the changed entry
// first; then templates are imported and other files passed over, and
// "取消" drops nothing.
TEST_F(AnalysisReportCommandTest, DroppedTemplateFilesAreImportedAfterTheSavingQuestion) {
  const std::string text = dir.file("dropped.txt");
  const std::string picture = dir.file("dropped.png");
  rtl::SaveFileAtomic(text, "<%=ZCFZB->B2%>");
  rtl::SaveFileAtomic(picture, "PNG");
  const auto drop = [&](QTextEdit &view) {
    // The mime data is owned by this call and only pointed to by both events, so it has to outlive
    // them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fs::ToNative(text))),
                  QUrl::fromLocalFile(QString::fromStdString(fs::ToNative(picture)))});
    // A drag enters first; the drop then goes where the entry was taken.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A scroll area such as QTextEdit receives its drag and drop events through the viewport, so
    // they are sent there and not to the view.
    QApplication::sendEvent(view.viewport(), &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
    return enter.isAccepted() && event.isAccepted();
  };
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<reports::TfrmAnlalyseTemple &>(dialog);
    ASSERT_EQ(form.List()->count(), 1);
    form.TemplateView()->setPlainText(gbk::ToQString("改过的模板"));
    // The saving question depends on the modified flag, so it is set explicitly and not left to
    // setPlainText.
    form.TemplateView()->document()->setModified(true);
    TScriptedDialogs asked;
    asked.Then(runtime::testing::Press(QMessageBox::Cancel));
    // Even with Cancel the drop event counts as taken by the editor; that nothing was imported
    // shows in the unchanged list and text.
    EXPECT_TRUE(drop(*form.TemplateView()));
    EXPECT_EQ(form.List()->count(), 1);
    EXPECT_EQ(form.TemplateView()->toPlainText(), gbk::ToQString("改过的模板"));
    asked.Then(runtime::testing::Press(QMessageBox::No));
    EXPECT_TRUE(drop(*form.TemplateView()));
    ASSERT_EQ(asked.texts.size(), 2u);
    // Two files were dropped but one row is added, for the .txt file. It is named after the file
    // without its extension and becomes the template on view.
    ASSERT_EQ(form.List()->count(), 2);
    EXPECT_EQ(form.List()->item(1)->text(), QStringLiteral("dropped"));
    EXPECT_EQ(form.TemplateView()->toPlainText(), QStringLiteral("<%=ZCFZB->B2%>"));
    form.reject();
  });
  Act("analyReport").trigger();
}

} // namespace
