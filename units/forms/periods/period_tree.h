// The period tree: under a year node of a tree view, one node per month,
// quarter or half-year and below it one node per sub-month period, each
// carrying a period object (TBBQinfor) with its code. The package data
// managers show the periods of a task's unit table this way, grouped by
// year.
//
// Life cycle: every TBBQinfor is registered in one program-wide list when
// it is made and lives until FreeBbqInfors empties the list at program
// end; tree nodes only point to their object.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace units::forms {

inline constexpr const char *BbqYearMismatchText = "报表期的年份不同";

class TBBQinfor : public rtl::TObject {
public:
  explicit TBBQinfor(std::string bbq) : Bbq(std::move(bbq)) {}
  std::string Bbq;
};

// A registered period object holding the code.
TBBQinfor *NewBbqInfor(const std::string &bbq);
// Frees every registered object (program end: nodes still pointing to one
// must be gone by then).
void FreeBbqInfors();
// The number of registered objects.
int BbqInforCount();

// The period object a node carries; nullptr when none.
TBBQinfor *NodeBbqInfor(const QTreeWidgetItem *node);

// The node itself when its caption equals the text, else the first match
// among its children depth-first in order; nullptr when none.
QTreeWidgetItem *FindNodeByText(QTreeWidgetItem *node, std::string_view text);

// Adds the nodes of the codes (of the task's period kind) under the year
// node, each new node with the image index as image and selected image. A
// code that does not begin with the year text raises BbqYearMismatchText
// before any node is added. A node already there is kept; a first-level
// node without second-level captions carries the last code given for it.
void AddBbqNodes(std::string_view yearText, const rtl::TStringList &codes, QTreeWidget *tree,
                 int imageIndex, int kind, QTreeWidgetItem *yearNode);

} // namespace units::forms
