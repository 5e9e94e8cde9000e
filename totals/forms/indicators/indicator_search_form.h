// The windows of the indicator search: the options ("指标搜索") and the
// list of what was found ("指标查询结果"), from which a found cell is shown
// in its sheet. The rules are indicator_search.h.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "totals/indicators/indicator_search.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace totals {

class TfrmSearchOption : public QDialog {
  Q_OBJECT
public:
  TfrmSearchOption(const std::string &text, std::uint8_t flags, QWidget *parent = nullptr);
  std::string Text() const;
  std::uint8_t Flags() const { return flags_; }
  void accept() override;

  QComboBox *EdtText = nullptr;
  QCheckBox *ChkWhole = nullptr;    // "全字匹配"
  QCheckBox *ChkCase = nullptr;     // "区分大小写"
  QCheckBox *ChkData = nullptr;     // "查找基本表"
  QCheckBox *ChkAnalysis = nullptr; // "查找分析表"
  QPushButton *BtnStart = nullptr;  // "开始"

private:
  void ShowFlags();
  std::uint8_t flags_;
};

// The options dialog; true on "开始" with the text and the flags.
bool EditZbSearchOption(std::string &text, std::uint8_t &flags, QWidget *parent = nullptr);

class TfrmSearchResult : public QWidget {
  Q_OBJECT
public:
  // `locate` shows a found cell in its sheet.
  TfrmSearchResult(std::vector<TIndicatorHit> hits,
                   std::function<void(const TIndicatorHit &hit)> locate, QWidget *parent = nullptr);
  // "定位": the selected line's cell.
  void LocateSelected();
  // "清除查询结果".
  void ClearResults();

  QListWidget *List = nullptr;

private:
  std::vector<TIndicatorHit> hits_;
  std::function<void(const TIndicatorHit &)> locate_;
};

} // namespace totals
