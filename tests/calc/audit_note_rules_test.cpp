/*
 * Pins down the rules for audit notes that need no table: which tasks want notes, how a note's
 * search key is put together, and when packing treats a note as stale. The reports are built in
 * memory by NoteRulesReport and handed to the free functions under test.
 */
#include "calc/audits/audit_note_rules.h"

#include <gtest/gtest.h>

#include "taskmodel/audits/report_audit.h"

namespace {

// A report with the built-in item and check items of the given tags and
// formulas.
std::unique_ptr<taskmodel::TReport>
NoteRulesReport(const std::string &name, std::uint8_t kind,
                const std::vector<std::pair<std::string, std::string>> &checks) {
  auto report = std::make_unique<taskmodel::TReport>(nullptr);
  report->Name = name;
  report->Kind = kind;
  // The built-in item takes index 0, so the checks passed in start at index 1.
  auto builtin = std::make_unique<taskmodel::TAuditItem>();
  builtin->SetTag(taskmodel::BuiltinAuditId);
  report->AuditItems.Add(std::move(builtin));
  for (const auto &[tag, formula] : checks) {
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->SetTag(tag);
    item->zz = formula;
    report->AuditItems.Add(std::move(item));
  }
  return report;
}

TEST(AuditNoteRules, TaskKeepsNotesOnlyForNumberedCheckTags) {
  struct Case {
    std::uint8_t kind;
    std::string tag;
    bool wants;
  } cases[] = {
      {taskmodel::rkFixed, "SH00000001", true},       {taskmodel::rkPlanar, "JB12345678", true},
      {taskmodel::rkFixed, "SH00000000", false},      {taskmodel::rkFixed, "SH000001", false},
      {taskmodel::rkFixed, "SH0000000A", false},      {taskmodel::rkFixed, "", false},
      {taskmodel::rkPlanar + 1, "SH00000001", false}, // an analysis report
  };
  for (const Case &c : cases) {
    const auto report = NoteRulesReport("ZCB", c.kind, {{c.tag, "A1>0"}});
    EXPECT_EQ(calc::TaskWantsAuditNotes({report.get()}), c.wants) << c.tag;
  }
  // The built-in item alone never asks for notes.
  const auto bare = NoteRulesReport("ZCB", taskmodel::rkFixed, {});
  // A null entry in the report list is skipped, not dereferenced.
  EXPECT_FALSE(calc::TaskWantsAuditNotes({bare.get(), nullptr}));
}

TEST(AuditNoteRules, SearchKeyPadsEachPartAndAddsRowKeysOfTablesOnly) {
  // Widths of tag, report name, formula and row key, in that order. With 6 for the name, zcb
  // becomes ZCB and three blanks; with 8 for the formula, A1+B1+C1>0 is cut to A1+B1+C1.
  const calc::TAuditNoteWidths widths{10, 6, 8, 5};
  const auto fixed = NoteRulesReport("zcb", taskmodel::rkFixed, {});
  const auto planar = NoteRulesReport("mxb", taskmodel::rkPlanar, {});
  struct Case {
    const taskmodel::TReport *report;
    std::string formula, rowKey, key;
  } cases[] = {
      {fixed.get(), " A1>0 ", "K1", "202403--U1 00SH00000001ZCB   A1>0    "},
      {planar.get(), "A1>0", " K1 ", "202403--U1 00SH00000001MXB   A1>0    K1   "},
      {planar.get(), "A1>0", "", "202403--U1 00SH00000001MXB   A1>0    "},
      {fixed.get(), "A1+B1+C1>0", "", "202403--U1 00SH00000001ZCB   A1+B1+C1"},
  };
  // The given prefix already ends in 0, and the key adds another 0 before the tag, hence the 00 in
  // each expected text.
  for (const Case &c : cases)
    EXPECT_EQ(calc::AuditNoteSearchKey("202403--U1 0", widths, "SH00000001", *c.report, c.formula,
                                       c.rowKey),
              c.key);
  EXPECT_EQ(calc::AuditNoteMissingCellText(calc::ancExplanation), "情况说明表元 havn't  assigned!");
}

TEST(AuditNoteRules, PackingDropsNotesOfChangedFormulasOnly) {
  // 123 bytes long, so it runs past the 100 bytes that are compared.
  const std::string longFormula = "A1>" + std::string(120, '1');
  const auto report = NoteRulesReport("ZCB", taskmodel::rkFixed,
                                      {{"SH00000001", "A1>0"}, {"SH00000002", longFormula}});
  // Letter case does not count as a change of the formula.
  EXPECT_FALSE(calc::AuditNoteIsStale(report.get(), "a1>0"));
  EXPECT_TRUE(calc::AuditNoteIsStale(report.get(), "A1>1"));
  // Only the first 100 bytes are compared.
  EXPECT_FALSE(calc::AuditNoteIsStale(report.get(), longFormula.substr(0, 100) + "changed"));
  EXPECT_FALSE(calc::AuditNoteIsStale(nullptr, "A1>1")); // report gone: note stays
}

} // namespace
