// The workbook's window tests: every workbook of the binary gets the
// window's grid of variable-length tables, as in the program, and the demo
// task's workbook window.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "tests/sheet/model/book_fixture.h"
#include "tests/support/qt_application.h"

namespace booktest {

// Installed before main, so that no test's order decides which grid a
// workbook gets.
inline const bool BookVarGridInstalled = (sheet::InstallBookVarGrid(), true);

// The demo task's workbook window on the last unit's latest return.
class BookDemoWindow : public ::testing::Test {
protected:
  BookDemoWindow() : session(demo), model(*session.book) {
    testsupport::EnsureApplication("sheet_tests");
    const samples::builder::BuiltUnit &unit = demo.units.back();
    session.task->Context().CurrentBbq = demo.periods.back();
    session.task->Context().CurrentUnitId = unit.code;
    session.task->Context().CurrentBtype = unit.btype;
    window = std::make_unique<sheet::TTaskBook>(model);
    window->resize(900, 560);
    window->show();
    window->ShowTask();
  }
  ~BookDemoWindow() override { window.reset(); }

  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  BookSession session;
  sheet::model::TBookModel &model;
  std::unique_ptr<sheet::TTaskBook> window;
};

} // namespace booktest
