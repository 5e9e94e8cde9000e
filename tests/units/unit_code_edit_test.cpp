#include "units/unit_code_edit.h"

#include "units/registration_editor.h"

#include <gtest/gtest.h>

#include <set>

namespace units {
namespace {

struct CodeEditHost : IModifyUnitCodeHost {
  void Notice(const std::string &text) override { notices.push_back(text); }
  bool CheckUnitEntry(const std::string &code, const std::string &, const std::string &) override {
    checked.push_back(code);
    return code != "BAD";
  }
  bool IsSummaryUnit(const std::string &code) override { return summaries.count(code) > 0; }
  bool UnitInDirectory(const std::string &code) override { return existing.count(code) > 0; }
  std::vector<std::string> notices, checked;
  std::set<std::string> summaries{"P2"}, existing{"TAKEN"};
};

TModifyUnitCodeForm Form() {
  TModifyUnitCodeForm form;
  form.CurrentUnitCode = "C1";
  form.CurrentParentCode = "P1";
  form.NewParentCode = "P1";
  form.OldTaxpayerNo = form.NewTaxpayerNo = "C1";
  form.UnitName = "企业(甲)";
  return form;
}

TEST(UnitCodeEdit, OkChecksTheNewCodesBeforeAnythingIsWritten) {
  const struct {
    const char *taxpayer, *credit, *parent;
    bool closes;
    std::string notice;
  } cases[] = {
      {"C1", "", "P1", true, ""}, // nothing changed
      {"", "", "P1", false, "纳税人识别号" + std::string(BothCodesEmptyText)},
      {"C2", "", "P1", true, ""},
      {"BAD", "", "P1", false, ""}, // the entry check's own box
      {"C1", "91350100M000100Y4", "P1", false, CreditLengthText + std::string("18")},
      {"C1", "91350100M000100Y44", "P1", false, CreditInvalidText},
      {"C1", "91350100M000100Y43", "P1", true, ""},
      {"C1", "", "PX", false, ParentNotSummaryText},
      {"C1", "", "P2", true, ""},
      {"C1", "", "OWN", true, ""},    // under the own unit
      {"OWN", "", "OWNUP", true, ""}, // the own unit back home
      {"TAKEN", "", "P1", false, UnitExistsAlreadyText},
  };
  for (const auto &c : cases) {
    TModifyUnitCodeForm form = Form();
    form.NewTaxpayerNo = c.taxpayer;
    form.NewCreditCode = c.credit;
    form.NewParentCode = c.parent;
    CodeEditHost host;
    EXPECT_EQ(ModifyUnitCodeCloseQuery(form, host, "纳税人识别号", "OWN", "OWNUP"), c.closes)
        << c.taxpayer << c.credit << c.parent;
    EXPECT_EQ(host.notices.empty() ? std::string() : host.notices[0], c.notice)
        << c.taxpayer << c.credit << c.parent;
  }
  TModifyUnitCodeForm form = Form();
  form.NewCreditCode = "91350100M000100Y43";
  EXPECT_EQ(form.NewUnitCode(), "91350100M000100Y43");
  const share::api::TUnitCodeChange change = form.Change();
  EXPECT_EQ(change.OldId + ">" + change.NewId, "C1>91350100M000100Y43");
  EXPECT_EQ(ModifyUnitCodeQuestion("纳税人识别号"),
            "修改纳税人识别号是非常危险的，请仔细斟酌！确定要修改吗？");
}

} // namespace
} // namespace units
