// "设置目的数据集名称": the data set of the destination task that one data
// set of the source task is copied into. The name becomes a folder of the
// destination's data root, so it passes the one rule of new data-set
// names; the system's own sets are refused in their words first.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

#include "datatools/scripts/copy_targets.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace datatools {

inline constexpr const char *DestDataSetCaption = "设置目的数据集名称";

class TFrmdestDataset : public QDialog {
public:
  TFrmdestDataset(const std::string &sourceName, const std::vector<std::string> &offered,
                  const std::string &current, QWidget *parent = nullptr);
  // The trimmed text of the combo box.
  std::string Name() const;
  // Refuses in a box and stays open.
  void accept() override;

  QLabel *SourceName = nullptr;
  QComboBox *DestName = nullptr;
  QPushButton *OkButton = nullptr;
};

// The name chosen for the source set; empty when cancelled. `offered`: the
// destination's sets other than the system's; `current` the name shown.
std::string AskDestDataset(const std::string &sourceName, const std::vector<std::string> &offered,
                           const std::string &current, QWidget *owner = nullptr);

} // namespace datatools
