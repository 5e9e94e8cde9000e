/*
 * Runs a find and replace window that stays open beside a sheet and leaves the searching to a
 * TSheetSearch it owns. The buttons pass the two texts and the whole word choice to the search,
 * which reports the current cell through OnCurrent so that the sheet can select and show it. The
 * search is started at the end of the constructor and closed in done(), so one search spans the
 * whole time the dialog is open.
 */
#include "designer/editor/find_replace_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/dialog_parts.h"
#include "designer/editor/sheet_view.h"
#include "designer/surface/sheet_search.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::editor {

TFindReplaceDialog::TFindReplaceDialog(TRPForm &sheet, QWidget *parent)
    : QDialog(parent), sheet_(sheet),
      search_(std::make_unique<surface::TSheetSearch>(sheet.Sheet())) {
  setWindowTitle(gbk::ToQString("查找和替换"));
  find_ = new QLineEdit(this);
  find_->setObjectName(QStringLiteral("findText"));
  replace_ = new QLineEdit(this);
  replace_->setObjectName(QStringLiteral("replaceText"));
  whole_ = new QCheckBox(gbk::ToQString("全字匹配"), this);
  whole_->setObjectName(QStringLiteral("wholeWord"));
  findNext_ = CaptionButton("查找下一个", this);
  replaceOne_ = CaptionButton("替换", this);
  replaceAll_ = CaptionButton("全部替换", this);
  QPushButton *cancel = CaptionButton("取消", this);
  // Enter in either text box presses this button, so it searches and never replaces.
  findNext_->setDefault(true);

  auto *form = new QFormLayout;
  form->addRow(gbk::ToQString("查找内容:"), find_);
  form->addRow(gbk::ToQString("替换为:"), replace_);
  form->addRow(QString(), whole_);
  auto *buttons = new QVBoxLayout;
  for (QPushButton *button : {findNext_, replaceOne_, replaceAll_, cancel})
    buttons->addWidget(button);
  buttons->addStretch();
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  search_->OnCurrent = [this](int row, int col) {
    sheet_.SelectCellAndReveal(row, col);
    sheet_.viewport()->update();
  };
  connect(findNext_, &QPushButton::clicked, this, [this] {
    if (!search_->Find(gbk::FromQString(find_->text()), whole_->isChecked()))
      common::ShowInfoTopmost(surface::SearchDoneText, "");
  });
  connect(replaceOne_, &QPushButton::clicked, this, [this] { Replace(false); });
  connect(replaceAll_, &QPushButton::clicked, this, [this] { Replace(true); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A sheet closed under the open dialog ends the search with it.
  connect(&sheet, &QObject::destroyed, this, [this] {
    search_->Close();
    hide();
    deleteLater();
  });
  // Started only once OnCurrent is set, so a cell reported from here on reaches the sheet.
  search_->Start();
}

TFindReplaceDialog::~TFindReplaceDialog() = default;

// The search sets `finished` when it has run out of cells; the sheet is marked for repainting
// before the message appears.
void TFindReplaceDialog::Replace(bool all) {
  bool finished = false;
  search_->Replace(gbk::FromQString(find_->text()), gbk::FromQString(replace_->text()),
                   whole_->isChecked(), all, finished);
  sheet_.viewport()->update();
  if (finished)
    common::ShowInfoTopmost(surface::SearchDoneText, "");
}

// Cancel, Escape and the window's close button all arrive here through reject(), so the search is
// closed before the dialog goes.
void TFindReplaceDialog::done(int result) {
  search_->Close();
  QDialog::done(result);
}

TFindReplaceDialog *StartFindReplace(TRPForm &sheet, QWidget *parent) {
  // The cell editor is closed first, because the dialog's constructor already starts the search.
  sheet.CloseCellEditor();
  auto *dialog = new TFindReplaceDialog(sheet, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  sheet.viewport()->update();
  dialog->show();
  return dialog;
}

} // namespace designer::editor
