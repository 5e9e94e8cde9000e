// Task parameter files written field by field from the file's layout table,
// without the system's own writer, so that reader tests do not take the
// writer's word for the format. Optional items are std::optional: present
// ones set their flag bit, absent ones leave it clear. Small task folders
// around such a file are made with MakeTaskFolder.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/stream_bytes.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

struct PrjRelatedTask {
  std::string guid, alias, captionTabVersion;
};

struct PrjCodeDef {
  std::string name;
  std::uint8_t flag = 0;
  std::string expression, spare; // written only when flag is 1
};

struct PrjQueryOption {
  std::string from, to;
  std::uint8_t current = 1;
  std::string zz, hz;
};

struct PrjGroup {
  std::string name;
  PrjQueryOption fixed, floating, list, horizontal; // kinds 2, 5, 3, 4
  std::uint8_t listType = 0, horizontalType = 0;
};

struct PrjOptionBlock {
  std::uint8_t deleteNodeOpt = 1;
  std::string userIdTitle = "单位代码", userNameTitle = "单位名称";
};

struct PrjFields {
  std::string signature = "A9E3AD01-7820-11D6-993C-0000E8D31B62";
  double version = 2.2;
  std::uint8_t valid = 1;
  std::string name = "TESTTASK", caption = "测试任务";
  std::uint8_t severity = 1;
  std::string parentCheck, unitCheck;
  std::string unitReport = "XXB", unitNameCell = "B2";
  std::uint8_t bbqKind = 1;
  std::vector<std::string> reports = {"XXB"};
  std::vector<std::string> calcItems;
  std::uint8_t storedBits = 0;
  std::uint8_t flagAExtra = 0; // bits 3-4, written as given
  std::vector<std::string> unitCodeSources;
  std::optional<std::uint8_t> tableFormat, useridIsIdc;
  // Items 18-19 are written when this is set or any of 21-25 is.
  std::optional<std::vector<PrjRelatedTask>> related;
  std::uint8_t flagBExtra = 0; // bits 0-2
  std::uint8_t optionBytes[4] = {0, 1, 1, 1};
  std::optional<PrjOptionBlock> optionBlock;
  std::optional<std::vector<PrjCodeDef>> codeDefs;
  std::optional<std::pair<double, std::uint8_t>> adjust;
  std::optional<std::vector<PrjGroup>> groups;
  std::optional<std::string> optionText;
  std::optional<std::string> autoAudit;
};

class PrjWriter : public StreamBytes {
public:
  void Option(const PrjQueryOption &o) {
    Str(o.from);
    Str(o.to);
    Byte(o.current);
    Str(o.zz);
    Str(o.hz);
  }
};

inline std::string BuildTaskPrj(const PrjFields &f) {
  PrjWriter w;
  w.Str(f.signature);
  w.Double(f.version);
  w.Byte(f.valid);
  w.Str(f.name);
  w.Str(f.caption);
  w.Byte(f.severity);
  w.Str(f.parentCheck);
  w.Str(f.unitCheck);
  w.Str(f.unitReport);
  w.Str(f.unitNameCell);
  w.Byte(f.bbqKind);
  w.List(f.reports);
  w.List(f.calcItems);
  std::uint8_t flagB = f.flagBExtra;
  if (f.optionBlock)
    flagB |= 0x80;
  if (f.codeDefs)
    flagB |= 0x40;
  if (f.adjust)
    flagB |= 0x20;
  if (f.groups)
    flagB |= 0x10;
  if (f.optionText)
    flagB |= 0x08;
  bool related = f.related.has_value() || flagB != 0;
  std::uint8_t flagA = static_cast<std::uint8_t>(f.storedBits | f.flagAExtra);
  if (f.tableFormat)
    flagA |= 0x80;
  if (f.useridIsIdc)
    flagA |= 0x40;
  if (related)
    flagA |= 0x20;
  w.Byte(flagA);
  w.List(f.unitCodeSources);
  if (f.tableFormat)
    w.Byte(*f.tableFormat);
  if (f.useridIsIdc)
    w.Byte(*f.useridIsIdc);
  if (related) {
    w.Byte(flagB);
    auto tasks = f.related.value_or(std::vector<PrjRelatedTask>{});
    w.Int(static_cast<std::int32_t>(tasks.size()));
    for (const auto &t : tasks) {
      w.Str(t.guid);
      w.Str(t.alias);
      w.Str(t.captionTabVersion);
    }
  }
  for (std::uint8_t b : f.optionBytes)
    w.Byte(b);
  if (f.optionBlock) {
    w.Byte(f.optionBlock->deleteNodeOpt);
    w.Str(f.optionBlock->userIdTitle);
    w.Str(f.optionBlock->userNameTitle);
  }
  if (f.codeDefs) {
    w.Int(static_cast<std::int32_t>(f.codeDefs->size()));
    for (const auto &d : *f.codeDefs) {
      w.Str(d.name);
      w.Byte(d.flag);
      if (d.flag == 1) {
        w.Str(d.expression);
        w.Str(d.spare);
      }
    }
  }
  if (f.adjust) {
    w.Double(f.adjust->first);
    w.Byte(f.adjust->second);
  }
  if (f.groups) {
    w.Int(static_cast<std::int32_t>(f.groups->size()));
    for (const auto &g : *f.groups) {
      w.Str(g.name);
      w.Option(g.fixed);
      w.Option(g.floating);
      w.Option(g.list);
      w.Byte(g.listType);
      w.Option(g.horizontal);
      w.Byte(g.horizontalType);
    }
  }
  if (f.optionText)
    w.Str(*f.optionText);
  if (f.autoAudit)
    w.Str(*f.autoAudit);
  return w.bytes;
}

// A file with every optional item present and something in each.
inline PrjFields FullPrjFields() {
  PrjFields f;
  f.reports = {"XXB", "ZCFZB", "LRB"};
  f.calcItems = {std::string("ZB1\x02[A1]+1\x02") + "0\x02" + "compiled\x02默认分组"};
  f.storedBits = 5;
  f.unitCodeSources = {"a\x02"
                       "b\x02"
                       "DQ"};
  f.tableFormat = 3;
  f.useridIsIdc = 1;
  f.related = std::vector<PrjRelatedTask>{{"{G1}", "上年", "上年任务\t2"}};
  f.optionBlock = PrjOptionBlock{0, "纳税人识别号", "纳税人名称"};
  f.codeDefs = std::vector<PrjCodeDef>{{"HY", 1, "exp", "spare"}, {"DQ", 0, "", ""}};
  f.adjust = std::make_pair(1000.0, 2);
  PrjGroup group;
  group.name = "分析报表";
  group.list.from = "202401--";
  group.listType = 2;
  f.groups = std::vector<PrjGroup>{group};
  f.optionText = "TaskTag=SD01;DbVersion=2";
  f.autoAudit = "TRUE";
  return f;
}

// "<parent>/<name>.QRP/" with TASK.PRJ holding the bytes and one empty
// "_Reports/<report>.RPF" per listed name; returns the folder.
inline std::filesystem::path MakeTaskFolder(const std::filesystem::path &parent,
                                            const std::string &name, const std::string &prj,
                                            const std::vector<std::string> &reports) {
  std::filesystem::path folder = parent / (name + ".QRP");
  WriteFileBytes(folder / "TASK.PRJ", prj);
  for (const auto &report : reports)
    WriteFileBytes(folder / "_Reports" / (report + ".RPF"), std::string());
  return folder;
}

} // namespace testsupport
