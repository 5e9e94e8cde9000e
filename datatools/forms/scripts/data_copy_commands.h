// The relation menus of the main window: "结转到..." lists the scripts
// whose source is the open task and carries the selected units over into
// the destination task at once; "从关系任务中拷贝数据" lists the scripts
// whose destination it is.
#pragma once

#include <string>

#include "datatools/scripts/script_copy.h"

class QMenu;
class QWidget;

namespace runtime {
class ICommandHost;
}

namespace datatools {

inline constexpr const char *NothingToCarryText = "没有报表户的数据可以接转";
inline constexpr const char *ScriptIncompleteText = "脚本没有定义完全！";
inline constexpr const char *OwnLevelQuestion =
    "应上报的是本级报表户的数据，当前接转的不是本级报表户的数据，是否继续？";

inline constexpr const char *OverwriteButtons = "覆盖\r\n忽略\r\n中止";
inline constexpr const char *RegisteredUnitButtons = "拷贝\r\n不拷贝\r\n中止拷贝";

// A question of a copy in a box of three buttons (the first to go on with
// the unit, the second to leave it, the third to stop), caption "请确定",
// and the check box "以后不再询问".
TCopyOverwriteAsk CopyQuestionBox(QWidget *owner, const char *buttons);

// "源 任 务: <caption>\r\n目的任务: <caption>\r\n是否继续并复制数据？"
std::string ContinueCopyQuestion(const std::string &source, const std::string &dest);

// The entries of one relation menu (the runtime's menu hook).
void FillRelationMenu(runtime::ICommandHost &host, QMenu &menu, bool sendTo);

// "结转到" one destination: the selected units of the current period of
// the open task's current set into the destination's main set.
void CarryForwardData(runtime::ICommandHost &host, const std::string &scriptPath);

} // namespace datatools
