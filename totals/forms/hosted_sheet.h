// A report shown on a sheet of its own over its table, inside a panel of a
// tool window (not a page of the workbook): the grid of its rows placed
// over the data row as the workbook places it.
#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QRect>
#include <QWidget>

#include <functional>

#include <memory>

#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_sheet.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace totals {

class THostedReportSheet : public sheet::model::ISheetHost {
public:
  THostedReportSheet(sheet::model::TBookModel &book, taskmodel::TReport &report,
                     taskmodel::TReportTable &table, QWidget *panel)
      : book_(book) {
    sheet_.Report = &report;
    sheet_.Model = std::make_unique<sheet::model::TSheetModel>(*this);
    sheet_.Model->SetReport(sheet_.Report);
    if (const sheet::model::TPlanarGridFactory &factory = sheet::model::PlanarGridFactory()) {
      sheet::model::TPlanarGridContext context{book.Task(), book.Calc(),   *sheet_.Report,
                                               table,       *sheet_.Model, nullptr};
      sheet_.Grid = factory(context);
    }
    view_ = new sheet::TRpSheet(*sheet_.Model, panel);
    if (sheet_.Grid) {
      grid_ = sheet_.Grid->Widget(view_->viewport());
      grid_->installEventFilter(&clicks_);
      for (QWidget *child : grid_->findChildren<QWidget *>())
        child->installEventFilter(&clicks_);
      sheet_.Grid->Reload(false);
    }
    view_->OnSynced = [this] { PlaceGrid(); };
    view_->show();
  }
  ~THostedReportSheet() override {
    // The grid's pane lives in the view: the view goes first.
    delete view_;
    sheet_.Grid.reset();
  }
  THostedReportSheet(const THostedReportSheet &) = delete;
  THostedReportSheet &operator=(const THostedReportSheet &) = delete;

  sheet::model::TSheetEditState EditState() const override { return book_.EditState(); }
  sheet::model::IPlanarGrid *PlanarGridOf(const taskmodel::TReport &report) override {
    return &report == sheet_.Report ? sheet_.Grid.get() : nullptr;
  }
  taskmodel::ICodeCellTask *CodeCellTask() override { return book_.CodeCellTask(); }

  sheet::model::TBookSheet &Sheet() { return sheet_; }
  // Told after a click on the rows has moved the grid's current cell.
  std::function<void()> OnRowClicked;
  void Layout(const QRect &area) {
    view_->setGeometry(area);
    view_->Sync();
  }
  void Post() {
    if (sheet_.Model->IsEditing())
      sheet_.Model->EndEdit(false);
    if (sheet_.Grid)
      sheet_.Grid->PostRow();
  }
  // Gives the keyboard to the rows again (after a click has shown a sheet
  // of the workbook).
  void FocusGrid() {
    if (grid_)
      grid_->setFocus(Qt::OtherFocusReason);
  }
  void Reload() {
    if (sheet_.Grid)
      sheet_.Grid->Reload(false);
    view_->Sync();
  }

private:
  class TClicks : public QObject {
  public:
    explicit TClicks(THostedReportSheet &owner) : owner_(owner) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
      // After the grid has taken the click.
      if (event->type() == QEvent::MouseButtonRelease && owner_.OnRowClicked)
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (owner_.OnRowClicked)
                owner_.OnRowClicked();
            },
            Qt::QueuedConnection);
      return QObject::eventFilter(watched, event);
    }

  private:
    THostedReportSheet &owner_;
  };

  // Over the data row's band, as the workbook places its grids.
  void PlaceGrid() {
    if (grid_)
      sheet::PlaceDataRowGrid(*grid_, *view_);
  }

  sheet::model::TBookModel &book_;
  sheet::model::TBookSheet sheet_;
  sheet::TRpSheet *view_ = nullptr;
  QWidget *grid_ = nullptr;
  TClicks clicks_{*this};
};

} // namespace totals
