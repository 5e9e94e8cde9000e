// A generated report painted as the sheet window shows it, left as a
// picture for people to look at.
#pragma once

#include <string>

#include "sheet/model/sheet/sheet_model.h"
#include "sheet/windows/rp_sheet.h"
#include "taskmodel/reports/report.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace analysistest {

inline bool SaveReportPicture(taskmodel::TReport &report, const std::string &name, int width,
                              int height) {
  testsupport::EnsureApplication("analysis_tests");
  sheettest::SheetFakeHost sheetHost;
  sheet::model::TSheetModel model(sheetHost);
  model.SetReport(&report);
  sheet::TRpSheet view(model);
  view.resize(width, height);
  return testsupport::SavePicture(view, name);
}

} // namespace analysistest
