/*
 * Judges whether an area's definition can be calculated by compiling its texts and looking at the
 * result type; nothing is evaluated here. Area conditions compile against the unit-list report,
 * indicators and their own conditions against the area's source report. Condition failures are
 * raised, while a failing indicator comes back as a message, which CheckAnalysisAreas raises in
 * its turn.
 */
#include "analysis/areas/fxq_checks.h"

#include "analysis/areas/fxq_area.h"
#include "analysis/areas/fxq_calc.h"
#include "analysis/areas/indicator_rules.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// A compiled formula starts with the letter of its result type. A failed compile gives '\0', which
// equals no type letter, so callers compare the result without a separate failure test.
char CompiledTypeOn(calc::TTaskCalc &calc, taskmodel::TReport &report, const std::string &text,
                    const std::string &caption) {
  const std::string compiled = calc.CompileQuiet(report, text, caption);
  return calc::IsFailedCompile(compiled) ? '\0' : compiled[0];
}

// An area that names no source report takes its values from the unit-list report.
taskmodel::TReport &AreaSourceOf(taskmodel::TTask &task, const taskmodel::TFXQ &area) {
  taskmodel::TReport *source =
      taskmodel::FileReportOf(task, area.exprpf.empty() ? task.UnitReportName : area.exprpf);
  if (!source)
    throw rtl::Exception(FillMessage(AreaSourceMissingText, area.exprpf));
  return *source;
}

} // namespace

void CheckAreaConditions(calc::TTaskCalc &calc, const taskmodel::TReport &report,
                         const taskmodel::TFXQ &area) {
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  const std::string caption =
      AreaErrorPrefix(report, area) + (area.RowisCondition ? "行" : "列") + "条件:";
  for (int i = 0; i < area.CalcConditions.Count(); ++i) {
    const std::string &condition = area.CalcConditions[i];
    if (rtl::Trim(condition).empty())
      continue;
    // Without a unit-list report every non-blank condition fails, and the null test must stay
    // first because the compile dereferences it.
    if (!units || CompiledTypeOn(calc, *units, condition, "分析区条件") != 'L')
      throw rtl::Exception(caption + condition + "非法");
  }
}

std::string CheckAreaIndicators(calc::TTaskCalc &calc, const taskmodel::TReport &report,
                                const taskmodel::TFXQ &area) {
  const std::string prefix = AreaErrorPrefix(report, area);
  if (area.Zbs.empty())
    throw rtl::Exception(prefix + "指标全为空!");
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport &source = AreaSourceOf(task, area);
  const bool dataReport = report.Kind == taskmodel::rkFixed;
  const TRuleSet allowed = MakeRuleSet(dataReport ? "INP" : "INH");
  const char *rule = dataReport ? AreaPlanarCellsRuleText : AreaDataCellsRuleText;
  const std::string formulaCaption = "报表" + rtl::UpperCase(source.Name) + "的分析区指标";
  for (const auto &zb : area.Zbs) {
    const std::string &text = zb->zbname;
    if (!rtl::Trim(text).empty()) {
      bool passes = false;
      if (zb->CalcMethod == taskmodel::cmPercent) {
        // A percentage holds two expressions in one text, so it is judged by whether it splits and
        // not by a compiled type.
        std::string numerator, denominator;
        passes = SplitPercentExpression(text, numerator, denominator);
      } else {
        passes = (!dataReport && CalcItemTypeIn(task, text, allowed)) ||
                 IsEligibleRef(task, source, text, allowed, FixedReportKinds);
        // Whatever the reference rules refuse may still pass as a formula, provided it compiles to
        // an integer or a float.
        if (!passes) {
          const char type = CompiledTypeOn(calc, source, text, formulaCaption + text);
          passes = type == 'I' || type == 'N';
        }
      }
      if (!passes)
        return prefix + "指标" + text + "非法!指标" + rule;
    }
    // This runs for a blank indicator text too, so a condition on such an entry must still be
    // logical.
    if (!rtl::Trim(zb->ZbCondition).empty() &&
        CompiledTypeOn(calc, source, zb->ZbCondition, "分析区指标条件") != 'L')
      return prefix + "指标条件:" + zb->ZbCondition + "非法";
  }
  return std::string();
}

void CheckAnalysisAreas(calc::TTaskCalc &calc, taskmodel::TReport &report) {
  for (const auto &area : report.AnalysisAreas) {
    CheckAreaConditions(calc, report, *area);
    if (const std::string message = CheckAreaIndicators(calc, report, *area); !message.empty())
      throw rtl::Exception(message);
  }
}

} // namespace analysis
