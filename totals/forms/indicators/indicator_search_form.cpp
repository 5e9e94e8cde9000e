/*
 * Asks for a search text with its options and lists the hits, passing the chosen one to a
 * callback. In the options dialog flags_ holds the state and the check boxes only mirror it: a
 * click changes flags_, then ShowFlags redraws the boxes. The result window keeps its hits in the
 * order of the list rows, so a row number is enough to find the hit to locate.
 */
#include "totals/forms/indicators/indicator_search_form.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "units/forms/dialog_layout.h"

namespace totals {

namespace {

QString SearchText(const std::string &text) {
  return gbk::ToQString(text);
}

// The line with the match in bold.
QString HitMarkup(const TIndicatorHit &hit) {
  // Each piece is escaped by itself, so characters such as < in the line appear as text and only
  // the added b tags act as markup. The offsets count bytes of the encoded line, so a cut must not
  // fall inside a two-byte character.
  auto part = [&hit](std::size_t from, std::size_t length) {
    return SearchText(hit.Line.substr(from, length)).toHtmlEscaped();
  };
  // Keeps the end of the match inside the line. With a line of 10 bytes, position 7 and length 5,
  // the end is 10, not 12: three bytes are bold and the tail is empty. The position itself must
  // not exceed the line's size, or substr throws.
  const std::size_t end = std::min(hit.Line.size(), hit.Position + hit.Length);
  return part(0, hit.Position) + "<b>" + part(hit.Position, end - hit.Position) + "</b>" +
         part(end, std::string::npos);
}

} // namespace

TfrmSearchOption::TfrmSearchOption(const std::string &text, std::uint8_t flags, QWidget *parent)
    : QDialog(parent), flags_(flags) {
  setWindowTitle(SearchText(IndicatorSearchCaption));
  EdtText = new QComboBox(this);
  EdtText->setEditable(true);
  EdtText->setEditText(SearchText(text));
  ChkWhole = new QCheckBox(SearchText("全字匹配"), this);
  ChkCase = new QCheckBox(SearchText("区分大小写"), this);
  ChkData = new QCheckBox(SearchText("查找基本表"), this);
  ChkAnalysis = new QCheckBox(SearchText("查找分析表"), this);
  ShowFlags();
  auto toggle = [this](QCheckBox *box, std::uint8_t bit) {
    // Listens to clicked, which setChecked does not emit, so the redraw in ShowFlags cannot start
    // this handler again.
    connect(box, &QCheckBox::clicked, this, [this, bit] {
      // The two report kinds go through ToggleSearchKind, which sees both bits together; the other
      // options simply flip their own bit. Whatever comes back, ShowFlags brings the four boxes
      // into line with it.
      flags_ = (bit == soDataReports || bit == soAnalysisReports) ? ToggleSearchKind(flags_, bit)
                                                                  : flags_ ^ bit;
      ShowFlags();
    });
  };
  toggle(ChkWhole, soWholeWord);
  toggle(ChkCase, soMatchCase);
  toggle(ChkData, soDataReports);
  toggle(ChkAnalysis, soAnalysisReports);
  auto *form = new QFormLayout;
  form->addRow(SearchText("查找文字："), EdtText);
  auto *options = new QHBoxLayout;
  for (QCheckBox *box : {ChkWhole, ChkCase, ChkData, ChkAnalysis})
    options->addWidget(box);
  form->addRow(options);
  BtnStart = units::forms::LayOutFormDialog(*this, form);
  BtnStart->setText(SearchText("开始"));
  auto enable = [this] { BtnStart->setEnabled(!rtl::Trim(Text()).empty()); };
  connect(EdtText, &QComboBox::editTextChanged, this, enable);
  // The first text was set before the signal was connected, so the button's state has to be worked
  // out once by hand. A text of blanks alone leaves it disabled.
  enable();
  resize(420, 110);
}

void TfrmSearchOption::ShowFlags() {
  ChkWhole->setChecked(flags_ & soWholeWord);
  ChkCase->setChecked(flags_ & soMatchCase);
  ChkData->setChecked(flags_ & soDataReports);
  ChkAnalysis->setChecked(flags_ & soAnalysisReports);
}

std::string TfrmSearchOption::Text() const {
  return gbk::FromQString(EdtText->currentText());
}

void TfrmSearchOption::accept() {
  // Checks the text as typed, without trimming. A refusal returns before QDialog::accept and so
  // keeps the dialog open.
  const std::string refusal = SearchTextRefusal(Text());
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

bool EditZbSearchOption(std::string &text, std::uint8_t &flags, QWidget *parent) {
  TfrmSearchOption form(text, flags, parent);
  // On cancel the caller's text and flags stay untouched.
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  text = form.Text();
  flags = form.Flags();
  return true;
}

TfrmSearchResult::TfrmSearchResult(std::vector<TIndicatorHit> hits,
                                   std::function<void(const TIndicatorHit &)> locate,
                                   QWidget *parent)
    : QWidget(parent, Qt::Tool), hits_(std::move(hits)), locate_(std::move(locate)) {
  setWindowTitle(SearchText(IndicatorResultCaption));
  List = new QListWidget(this);
  for (const TIndicatorHit &hit : hits_) {
    auto *item = new QListWidgetItem(List);
    auto *label = new QLabel(HitMarkup(hit), List);
    label->setTextFormat(Qt::RichText);
    // The item has no text of its own, so it must take its size from the label or the row would
    // not fit it.
    item->setSizeHint(label->sizeHint());
    List->setItemWidget(item, label);
  }
  connect(List, &QListWidget::itemDoubleClicked, this, [this] { LocateSelected(); });
  // With this policy Qt builds the context menu from the actions added to the list below.
  List->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto *locateAction = new QAction(SearchText("定位"), List);
  auto *clearAction = new QAction(SearchText("清除查询结果"), List);
  connect(locateAction, &QAction::triggered, this, [this] { LocateSelected(); });
  connect(clearAction, &QAction::triggered, this, [this] { ClearResults(); });
  List->addAction(locateAction);
  List->addAction(clearAction);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(List);
  resize(600, 160);
}

void TfrmSearchResult::LocateSelected() {
  const int row = List->currentRow();
  // The row is -1 when nothing is selected, and the callback may be empty. The callback gets a
  // reference into hits_, so it must not use the hit after calling ClearResults.
  if (row >= 0 && row < static_cast<int>(hits_.size()) && locate_)
    locate_(hits_[static_cast<std::size_t>(row)]);
}

void TfrmSearchResult::ClearResults() {
  // Rows and hits are emptied together, since LocateSelected uses the row number as an index into
  // hits_.
  List->clear();
  hits_.clear();
}

} // namespace totals
