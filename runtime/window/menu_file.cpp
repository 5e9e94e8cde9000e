/*
 * Turns menu text into trees of TMenuEntry and back. The text goes through MenuFileLines first;
 * ReadMenuSection then finds one section in the lines and lets ReadMenuEntries descend through it,
 * while MenuAttribute picks the values out of an entry. Item names gather in the caller's
 * TMenuNames, so two sections read with the same set cannot share a name. WriteMenuSection and
 * WriteMenuItems produce the same form from a tree, and BuiltInMenuText supplies two sections
 * written in it.
 */
#include "runtime/window/menu_file.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/quoted_str.h"
#include "platform/rtl/text_case.h"

#include <cstdlib>

namespace runtime {

namespace {

// Compared with its case, unlike attribute keys: an entry beginning "caption=" is taken for a
// named item and fails the name check, since "=" is not allowed in a name.
constexpr std::string_view kCaptionPrefix = "Caption=";

// ASCII letters, digits and "_" only, not beginning with a digit. The check also rejects "/",
// which is how a closing line that turns up in the wrong place is noticed.
bool IsMenuItemName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name[0]))
    return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9'))
      return false;
  return true;
}

// Claims a name for the menus being built. An illegal name is refused before it can enter the set;
// a legal one stays there even if reading its item fails later, so a retry with the same set would
// find it taken.
void TakeMenuItemName(const std::string &name, TMenuNames &names) {
  if (!IsMenuItemName(name))
    throw rtl::Exception("菜单项名称\"" + name + "\"不合法");
  // The set holds upper-cased names, so "mFile" and "MFILE" collide; the message shows the name as
  // written.
  if (!names.insert(gbk::UpperCase(name)).second)
    throw rtl::Exception("已经存在名为\"" + name + "\"的菜单项");
}

// Builds an entry without its sub-items, which ReadMenuEntries adds. The caption keeps its outer
// blanks, as in " 帮助(&H)", while the command is trimmed.
TMenuEntry MenuEntryOf(const std::string &name, std::string_view attributes) {
  TMenuEntry entry;
  entry.Name = name;
  entry.Caption = MenuAttribute(attributes, "Caption");
  entry.Command = rtl::Trim(MenuAttribute(attributes, "Command"));
  entry.Tag = rtl::LeadingInt(MenuAttribute(attributes, "Tag"));
  return entry;
}

// Reads entries from line `at` up to the line that trimmed is `closing`;
// `at` ends after it. Failures inside a named item name its closing line;
// the end of the lines before `closing` raises "Eof!".
void ReadMenuEntries(const std::vector<std::string> &lines, std::size_t &at,
                     const std::string &closing, TMenuNames &names, std::vector<TMenuEntry> &items,
                     bool topLevel) {
  // One call handles one nesting level and recurses for a named item. All levels share `at`, so
  // when a nested call returns, this loop goes on behind that item's closing line.
  for (;;) {
    // Only the call for the section itself lets this text reach the caller; raised in a nested
    // call, it is replaced by the message naming the item's closing line.
    if (at >= lines.size())
      throw rtl::Exception("Eof!");
    const std::string line = rtl::Trim(lines[at++]);
    // Tested before an entry is parsed, because a closing line would otherwise be read as an item
    // whose name begins with "/" and be refused.
    if (line == closing)
      return;
    if (line.size() <= 2)
      continue;
    // Drops the first and last character without looking at what they are. "<mEdit Caption=x>"
    // becomes "mEdit Caption=x".
    const std::string entry = line.substr(1, line.size() - 2);
    if (entry.compare(0, kCaptionPrefix.size(), kCaptionPrefix) == 0) {
      items.push_back(MenuEntryOf({}, entry));
      continue;
    }
    // Without a blank the whole entry is the name, because substr up to npos takes everything; the
    // attributes are then empty.
    const std::size_t blank = entry.find(' ');
    const std::string name = entry.substr(0, blank);
    const std::string itemClosing = "</" + name + ">";
    // The name is claimed before the item is added, so a refused name leaves no entry in `items`.
    try {
      TakeMenuItemName(name, names);
    } catch (const rtl::Exception &) {
      // Directly under the section the naming error itself is told.
      if (topLevel)
        throw;
      throw rtl::Exception("配置文件错误:找不到\"" + itemClosing + "\"标记!");
    }
    // Added before its sub-items are read. The reference to its Items passed below stays valid
    // because the nested call grows only that inner vector, never `items`.
    items.push_back(MenuEntryOf(name, blank == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(entry).substr(blank + 1)));
    try {
      // Read straight into the item, so what was read stays on failure.
      ReadMenuEntries(lines, at, itemClosing, names, items.back().Items, false);
    } catch (const rtl::Exception &) {
      // Each level replaces the message from below, so the outermost named item is the one
      // reported. If "<mA>" holds "<mB>" and "</mB>" is missing, the "</mA>" met inside mB fails
      // as a name and the caller is told about "</mA>".
      throw rtl::Exception("配置文件错误:找不到\"" + itemClosing + "\"标记!");
    }
  }
}

} // namespace

// Splits at LF or NUL. Empty lines in between are kept, but a text ending in a line end gives no
// extra one: "a\r\n\r\nb" gives "a", "" and "b", and "a\r\n" gives only "a".
std::vector<std::string> MenuFileLines(std::string_view content) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : content) {
    if (c == '\n' || c == '\0') {
      lines.push_back(std::move(line));
      // A moved-from string has no specified content, so it is emptied before the next line is
      // collected.
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // Keeps a last line that has no line end.
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

// Looks for the opening line just as ReadMenuSection does: the whole line, with its case and
// without trimming, so an indented "<Mainmenu>" does not count. Whether the section is ever closed
// is not checked.
bool HasMenuSection(const std::vector<std::string> &lines, std::string_view section) {
  const std::string opening = "<" + std::string(section) + ">";
  for (const std::string &line : lines)
    if (line == opening)
      return true;
  return false;
}

// With `done` the entries are appended to the caller's vector as they are read, which is what lets
// them survive an exception; without it they go to a local vector that is lost then. `names` grows
// in either case.
std::vector<TMenuEntry> ReadMenuSection(const std::vector<std::string> &lines,
                                        std::string_view section, TMenuNames &names,
                                        std::vector<TMenuEntry> *done) {
  std::vector<TMenuEntry> local;
  std::vector<TMenuEntry> &items = done ? *done : local;
  const std::string opening = "<" + std::string(section) + ">";
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != opening)
    ++at;
  // A missing section is no error, and `done` and `names` stay untouched.
  if (at == lines.size())
    return {};
  ++at;
  ReadMenuEntries(lines, at, "</" + std::string(section) + ">", names, items, true);
  // With `done` the result is a copy of that whole vector, so it includes whatever the caller had
  // put there before the call.
  return done ? *done : std::move(local);
}

// Scans from the left and returns the first attribute whose key matches, so a repeated key is
// ignored. Each value is parsed even for other keys, so that a blank or "=" inside quotes is not
// mistaken for the start of the next attribute.
std::string MenuAttribute(std::string_view attributes, std::string_view key) {
  std::size_t i = 0;
  const std::size_t n = attributes.size();
  while (i < n) {
    while (i < n && attributes[i] == ' ')
      ++i;
    const std::size_t keyStart = i;
    // The "=" has to follow the key directly: in "Command = x" the key ends at the blank and its
    // value is empty.
    while (i < n && attributes[i] != '=' && attributes[i] != ' ')
      ++i;
    const std::string_view name = attributes.substr(keyStart, i - keyStart);
    std::string value;
    if (i < n && attributes[i] == '=') {
      ++i;
      if (i < n && attributes[i] == '"') {
        // Reads a quoted value, where two quotes stand for one: "a ""b"" c" in quotes gives a "b"
        // c. If the closing quote is missing, the value runs to the end of the text.
        for (++i; i < n; ++i) {
          if (attributes[i] == '"') {
            if (i + 1 < n && attributes[i + 1] == '"') {
              value += '"';
              ++i;
            } else {
              ++i;
              break;
            }
          } else {
            value += attributes[i];
          }
        }
      }
      // Reads a bare value up to the next blank. After a quoted value it appends whatever touches
      // the closing quote, so "ab"cd gives abcd.
      while (i < n && attributes[i] != ' ')
        value += attributes[i++];
    }
    // The name is empty when a stray "=" stands without a key; such a value is passed over.
    if (!name.empty() && gbk::SameText(name, key))
      return value;
  }
  return {};
}

// Appends to `out` and calls itself one level deeper for sub-items, whose lines get one more TAB.
void WriteMenuItems(const std::vector<TMenuEntry> &items, int depth, std::string &out) {
  const std::string indent(static_cast<std::size_t>(depth), '\t');
  for (const TMenuEntry &item : items) {
    // A separator passes this test because its caption is "-".
    if (rtl::Trim(item.Caption).empty() && item.Command.empty())
      continue;
    // The caption comes first because the reader recognises a leaf by an entry that begins with
    // "Caption=".
    std::string attributes = "Caption=" + rtl::AnsiQuotedStr(item.Caption, '"');
    // A command that a blank would end, or that begins as a quoted value
    // does, is quoted; the others stay bare as the built-in menus write them.
    if (!item.Command.empty())
      attributes +=
          " Command=" + (item.Command.find(' ') != std::string::npos || item.Command.front() == '"'
                             ? rtl::AnsiQuotedStr(item.Command, '"')
                             : item.Command);
    // Tag 0 is the default of TMenuEntry and is not written.
    if (item.Tag != 0)
      attributes += " Tag=" + std::to_string(item.Tag);
    // A leaf line has no place for a name, so an item "N5" without sub-items comes back nameless.
    // One like mActiveTasks keeps its name and its closing line even when empty.
    const bool leaf =
        item.Items.empty() && (item.Name.empty() || gbk::AsciiUpper(item.Name[0]) == 'N');
    if (leaf) {
      out += indent + "<" + attributes + ">\r\n";
      continue;
    }
    out += indent + "<" + item.Name + " " + attributes + ">\r\n";
    WriteMenuItems(item.Items, depth + 1, out);
    out += indent + "</" + item.Name + ">\r\n";
  }
}

// Appends to `out`, so several sections can be written into one text one after another.
void WriteMenuSection(std::string_view section, const std::vector<TMenuEntry> &items,
                      std::string &out) {
  out += "<" + std::string(section) + ">\r\n";
  WriteMenuItems(items, 0, out);
  out += "</" + std::string(section) + ">\r\n";
}

// Built on the first call and kept to the end of the program, so the reference stays valid. The
// text begins with a line end, which MenuFileLines turns into an empty first line that the search
// for a section steps over. No item name occurs twice across the two sections, so both can be read
// with one TMenuNames; a name added here has to keep that.
const std::string &BuiltInMenuText() {
  // A menu item's Tag 1 hides it in a base installation.
  static const std::string text = R"MENU(
<Mainmenu>
<mFile Caption="任务(&F)" Command=aClickFile>
	<mActiveTasks Caption="活动任务">
	</mActiveTasks>
	<Caption="-">
	<Caption="装入任务" Command=aloadtask>
	<Caption="修改注册信息" Command=aEditreginfo>
	<Caption="注销任务" Command=aUnreg>
	<Caption="-">
	<Caption="编辑任务" Command=aEdittask>
	<Caption="-">
	<Caption="导出任务" Command=aExportTask>
	<Caption="另存为Sombrin任务" Command=aSaveAsWsk>
	<Caption="保存任务格式" Command=aSaveReports>
	<Caption="备份任务" Command=aBackup>
	<Caption="恢复任务" Command=aRestore>
	<Caption="-">
	<Caption="打印" Command=aPrint>
	<Caption="预览" Command=apreview>
	<Caption="打印设置" Command=aprintcfg>
	<Caption="-">
	<Caption="工作目录设置" Command=aSystemSetting>
	<Caption="关闭任务" Command=aClose>
	<Caption="退出" Command=aExit>
</mFile>
<mEdit Caption="编辑(&E)" Command=aClickEdit>
	<Caption="撤销" Command=undo>
	<Caption="复制" Command=aCopy>
	<Caption="剪切" Command=aCut>
	<Caption="粘贴" Command=aPaste>
	<Caption="-">
	<Caption="全选" Command=aSelectall>
	<Caption="-">
	<Caption="代码定位" Command=aLocateUser Tag=1>
	<Caption="查找替换" Command=aReplace>
	<Caption="指标搜索" Command=aSearchZb>
	<Caption="-">
	<Caption="表元属性" Command=aCellprop>
	<Caption="报表属性" Command=aRpfprop>
	<Caption="任务属性" Command=aTaskProp>
	<Caption="-">
	<Caption="公式浏览" Command=aFormula>
	<Caption="计算指标" Command=aEditCaclItems>
	<Caption="-">
	<Caption="关联任务" Command=aRelateTask>
</mEdit>
<mReport Caption="报表(&R)" Command=aClickReport>
	<mInputData Caption="录入报表" Command=aAdd>
	</mInputData>
	<mSendDatato Caption="结转到...">
	</mSendDatato>
	<Caption="-">
	<Caption="清空当前表页" Command=aEmpty>
	<Caption="-">
	<Caption="汇总" Command=aSum>
	<Caption="多期汇总" Command=aBatchSum>
	<mSelectiveSum Caption="选择汇总">
		<Caption="选择汇总" Command=aSelectiveSum>
		<Caption="保存选择汇总结果" Command=aSaveSeletiveSumResult>
		<Caption="调出选择汇总数据集" Command=aViewSelectiveSum>
	</mSelectiveSum>
	<Caption="-">
	<Caption="审核当前表" Command=aAudit>
	<Caption="表内表间审核" Command=aAuditAll>
	<Caption="详细审核" Command=aAuditByOption>
	<Caption="-">
	<Caption="当前表计算全部" Command=aBatchCalc>
	<Caption="选择计算" Command=aselectcalc>
	<Caption="计算全部" Command=aCalcAll>
	<Caption="累计计算" Command=acalcleiji>
	<Caption="-">
	<Caption="舍位平衡" Command=aBalance>
	<Caption="保存舍位平衡数据" Command=aSaveBalanceData>
	<Caption="整体舍位平衡" Command=aBatchBalance Tag=1>
	<Caption="调出舍位平衡数据集" Command=aChangeDataset Tag=1>
	<Caption="-">
	<mDatasetOps Caption="数据集操作" Tag=1>
		<Caption="复制数据集" Command=aCopydata>
	</mDatasetOps>
	<Caption="数据集管理" Command=aDatasetmanage>
</mReport>
<mSend Caption="收发(&T)" Command=aClickSend>
	<Caption="报表户管理" Command=aManageUser Tag=1>
	<Caption="变更清单" Command=aUserVariation Tag=1>
	<Caption="-" Tag=1>
	<Caption="发布任务" Command=aSendTask Tag=1>
	<Caption="装入任务" Command=aloadtask>
	<Caption="-">
	<Caption="发布分析表" Command=aPublishAnalyse>
	<Caption="装入分析表" Command=aloadanalyse>
	<Caption="-">
	<Caption="上报数据" Command=adatasubmit>
	<Caption="续传数据" Command=AContinuUploadData>
	<Caption="导出数据集" Command=adataGroupExport Tag=1>
	<Caption="导入数据集" Command=adataGroupInport Tag=1>
	<mReadData Caption="读入数据">
		<Caption="读入Ostrel数据" Command=aloaddata Tag=1>
		<Caption="读入其他软件数据" Command=aActoin Tag=1>
	</mReadData>
	<Caption="导入标准数据" Command=aimportcsvdata>
	<Caption="装入退回清单" Command=aLoadBackData>
	<Caption="-">
	<Caption="读入其他数据参数设置" Command=aParam>
	<mOtherSoft Caption="财务软件接口">
		<Caption="接口参数设置" Command=aOtherSoftOption>
		<Caption="读取财务软件数据" Command=aimportCWsoft>
	</mOtherSoft>
	<Caption="导入Excel数据" Command=aimportExcelData>
	<Caption="导出征管接口" Command=AExportNsrXX>
	<Caption="导入征管接口数据" Command=AImportNsrData>
	<Caption="征管税务机关代码与报表户对应设置" Command=AZGdmtoBBH>
	<Caption="编辑征管接口指标对应关系" Command=AEditZGzbs>
</mSend>
<mAnalysis Caption="分析(&A)" Command=aClickAnalysis Tag=1>
	<Caption="清单列表" Command=aNewQueryList>
	<Caption="编辑清单列表" Command=aeditListQuery>
	<Caption="排序设定" Command=aeditquerylistsortzb>
	<Caption="-">
	<Caption="多维分析" Command=aOlap>
	<Caption="-">
	<Caption="刷新分析表" Command=aRefreshAnalysis>
	<Caption="成批刷新分析表" Command=aRefreshAllAnalysisRpf>
	<Caption="-">
	<Caption="统计图" Command=aRpChat>
	<Caption="统计图管理" Command=aManageChart>
	<Caption="-">
	<Caption="过滤条件管理器" Command=afiltermanage>
	<Caption="分析范围设置" Command=aeditanysysrange>
	<Caption="分析模板" Command=aeditanalysisPlan>
	<Caption="-">
	<Caption="示例查询" Command=aQuery>
	<Caption="指标取数范围设置" Command=AZbdataRangeSet>
	<Caption="异常取值范围检索" Command=AQueryDataRange>
</mAnalysis>
<mconfig Caption="设置(&S)" Command=aClickConfig>
	<mViewItems Caption="视图">
		<Caption="行标题" Command=aViewColHeader>
		<Caption="列标题" Command=aViewrowheader>
		<Caption="状态行" Command=aViewStatusbar>
		<Caption="表头表尾" Command=aViewHeadcell>
	</mViewItems>
	<mTabLabels Caption="报表标签">
		<Caption="代号" Command=aShortName>
		<Caption="简称" Command=aAlias>
		<Caption="详细名称" Command=aFullName>
	</mTabLabels>
	<mCellDirection Caption="表元移动方向">
		<Caption="行优先" Command=aRowfirst>
		<Caption="列优先" Command=aColFirst>
	</mCellDirection>
	<Caption="不滚动行列" Command=aSetFix>
	<Caption="关闭计算公式" Command=aForbidencalc>
	<Caption="自动存盘设置" Command=aAutoSave>
	<Caption="-">
	<mWorkState Caption="工作状态">
		<Caption="浏览修改" Command=aFilter>
		<Caption="示例查询" Command=aQuery>
		<Caption="舍位平衡" Command=aBalance>
		<Caption="报表数据保护" Command=aProtect>
		<Caption="打印颜色" Command=aPrintColor>
		<Caption="忽略填写审核说明公式" Command=aSetIgnoreAuditnoteExp>
	</mWorkState>
	<Caption="-">
	<Caption="系统默认e-mail参数" Command=aSystemMailParam>
	<Caption="当前任务e-mail参数" Command=aTaskMailParam>
	<Caption="-">
	<mMenuStyles Caption="菜单风格">
		<Caption="简约" Command=aStyle_simpl>
		<Caption="标准" Command=aStyle_standard>
		<Caption="丰富" Command=aStyle_Complex>
	</mMenuStyles>
</mconfig>
<mTool Caption="工具(&K)" Command=aclickTool>
	<Caption="修改单位代码" Command=aModifyUserInfo Tag=1>
	<Caption="代码组属性" Command=setCodeGroup>
	<Caption="数据库整理" Command=aPackDb>
	<Caption="-">
	<mCopyDataFromTasks Caption="从关系任务中拷贝数据">
	</mCopyDataFromTasks>
	<Caption="任务对应关系定义" Command=aCopyDataFromTask>
	<Caption="删除对应关系" Command=aDelTaskRelation>
	<Caption="-">
	<Caption="公式计算" Command=aEvaluateFormula>
	<Caption="-">
	<Caption="用户管理" Command=aManageUserList>
	<Caption="修改我的密码" Command=aModifyPassword>
	<Caption="登录日志" Command=aLoginLog>
	<Caption="-">
	<Caption="搜索任务" Command=aSearchTask>
	<Caption="xml对比征管数据" Command=AXmlCopareZgdata>
	<Caption="对比征管数据" Command=aManageTaxData>
	<Caption="重码检索指标定义" Command=aDefineRecodeZb>
	<Caption="企业代码重码检索" Command=alistuniqueqyid>
	<Caption="指标调整工具" Command=atempzbtool>
	<Caption="填报说明导出Word" Command=aNoteSaveAsWORD>
	<Caption="填报说明导出TXT" Command=aNoteSaveAsTxt>
</mTool>
<mHelp Caption=" 帮助(&H)" Command=aClickHelp>
	<Caption="系统帮助" Command=aHelp>
	<Caption="函数清单" Command=aFunc>
	<Caption="-">
	<Caption="主页" Command=aHome>
	<Caption="论坛" Command=aBBS>
	<Caption="发送邮件" Command=aMail>
	<Caption="下载更新版本" Command=aDownLoad>
	<Caption="-">
	<Caption="关于..." Command=aAbout>
</mHelp>
</Mainmenu>
<PopuMenu>
<mOlap Caption="常用多维分析">
	<Caption="按下级单位分列" Command=aOlap_DW Tag=1>
	<Caption="按报表期分列" Command=aOlap_BBQ>
	<Caption="按年月(季)分列" Command=aolap_BBQOLAP Tag=1>
	<Caption="历年同期分列" Command=aolap_history>
</mOlap>
<Caption="多维分析" Command=aOlap>
<Caption="清单列表" Command=aNewQueryList>
<Caption="统计图" Command=aRpChat>
<Caption="-" Tag=1>
<Caption="复制" Command=aCopy>
<Caption="剪切" Command=aCut>
<Caption="粘贴" Command=aPaste>
<Caption="全选" Command=aSelectall>
<Caption="-">
<Caption="恢复表元默认值" Command=aSetDefaultValue>
<Caption="应用到其他报表期" Command=abatchUpdateCell>
<Caption="数量级调整" Command=ascaleCells>
<Caption="-">
<Caption="表元属性" Command=aCellprop>
<Caption="报表属性" Command=aRpfprop>
<Caption="隐藏当前报表" Command=aHideSheet>
<OtherTasks Caption="查看其他任务数据">
</OtherTasks>
<Caption="-">
<Caption="另存为HTML" Command=aSaveAsHTML>
<Caption="另存为Excel" Command=aSaveAsExel>
<Caption="-">
<Caption="删除行" Command=aDeleteRow>
<Caption="增加行" Command=aAddRow>
<Caption="审核当前行" Command=aAuditRow>
<Caption="审核当前行(带合理性)" Command=aAuditRowAllExp Tag=1>
<Caption="显示审核标记" Command=aHighLightShTag>
<Caption="-">
<Caption="设置为舍位平衡延迟根表元" Command=aSetAsDelayBalanceRoot>
<Caption="不作为舍位平衡延迟根表元" Command=aSetAsNoDelayBalanceRoot>
<Caption="-">
<Caption="刷新分析表" Command=aRefreshAnalysis>
<Caption="旋转" Command=aRotate>
<Caption="编辑分析表" Command=aEditAnalisis>
<Caption="编辑清单列表" Command=aeditListQuery>
<Caption="删除" Command=aDeleteRpf>
<Caption="恢复成浮动分析表" Command=aRestoreFloat>
<Caption="另存为固定分析表" Command=aSaveAs>
<Caption="排序" Command=aSortFormatCal>
<Caption="删除排序区域" Command=adelsorted>
<Caption="-">
<Caption="保存舍位平衡数据" Command=aSaveBalanceData>
<Caption="装入舍位平衡数据" Command=aLoadBalanceData>
<mAlign Caption="表头对齐" Command=aAlign>
	<Caption="左对齐" Command=aLeft>
	<Caption="居中" Command=aCenter>
	<Caption="右对齐" Command=aRight>
</mAlign>
<Caption="-">
<Caption="另存指标为文本" Command=aZbToText>
<tempzbItems Caption="临时指标表" Command=aAnalysis1>
</tempzbItems>
<Caption="指标透视工具" Command=aZbModifyTool>
<Caption="回写基本表" Command=aWriteBack>
<Caption="按下级单位导出" Command=aSplitData2>
<Caption="整理审核说明" Command=aPackAuditNote>
</PopuMenu>
)MENU";
  return text;
}

} // namespace runtime
