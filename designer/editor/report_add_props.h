// TReportAddProps: "报表扩展属性" and "任务扩展属性", the values of a sheet's
// or of the task's declared custom properties in the runtime's property
// grid. Only changed rows are stored; a code group's value as its code.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "designer/surface/custom_property.h"

namespace controls {
class TPropertyView;
}

namespace designer::editor {

class TReportAddProps : public QDialog {
public:
  // level: surface::ReportLevel or surface::TaskLevel.
  TReportAddProps(model::TRPForm &sheet, std::string level, QWidget *parent = nullptr);
  ~TReportAddProps() override;

  controls::TPropertyView &PropertyView() const { return *view_; }
  bool Modified() const { return modified_; }
  // Cleared by an answer of Yes or No to the save question.
  bool Unchanged() const { return unchanged_; }

  // Escape and the close button come here too.
  void reject() override;

private:
  bool CloseQuery();

  model::TRPForm &sheet_;
  std::string level_;
  surface::TCustomPropery declarations_;
  std::vector<surface::TExtensionRow> rows_;
  controls::TPropertyView *view_ = nullptr;
  bool modified_ = false;
  bool unchanged_ = true;
};

// The report property dialog's "扩展属性" (level "report", its sheet) and
// the task option dialog's (level "task", the information sheet). True when
// the save question was answered Yes or No; the sheet is then marked
// modified. A damaged declaration text is shown and nothing changes.
bool EditExtensionValues(model::TRPForm &sheet, const std::string &level,
                         QWidget *parent = nullptr);

} // namespace designer::editor
