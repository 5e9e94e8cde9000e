#include "tests/layering/topic_order.h"

namespace layering {

const std::vector<TopicOrder> &TopicOrdersOfTree() {
  static const std::vector<TopicOrder> orders = {
      {"taskmodel",
       // Shared words and stream forms; texts; files, folders and the other
       // running copies; the formula catalogue; the task's project file;
       // the task context's interfaces; cells; the hub to the main window;
       // code groups; analysis objects; audit items; reports; report files;
       // report tables; the task; what works on a whole task; reporting
       // units; undo.
       {"model", "text", "desktop", "formula", "task_files", "context", "cells", "hub", "codes",
        "analysis", "audits", "reports", "report_files", "tables", "task", "task_tools", "units",
        "undo"},
       {}},
  };
  return orders;
}

} // namespace layering
