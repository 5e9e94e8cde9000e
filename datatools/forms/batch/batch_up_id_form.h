// The dialog "批量设置UpId" over batch_up_id.h: the new parent code (one of
// the period's summary units, or typed), all or only the selected base
// units, the current period or a range of periods.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "datatools/batch/batch_up_id.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace runtime {
class TOstrelSession;
}

namespace datatools {

class TFormBatchSetUpIdInfo : public QDialog {
public:
  // `choices` fill the parent-code box, `periods` (codes) and `captions`
  // the two period boxes.
  TFormBatchSetUpIdInfo(const std::vector<std::string> &choices,
                        const std::vector<std::string> &periods,
                        const std::vector<std::string> &captions, QWidget *parent = nullptr);

  QComboBox *UpIdBox, *FromBox, *ToBox;
  QRadioButton *AllUnits, *SelectedUnits;
  QCheckBox *OnlyCurrent;
  // What "确定" took.
  TBatchSetUpIdInfo Info;

  // "确定": a refused parent code is shown and the dialog stays open.
  void accept() override;

private:
  std::vector<std::string> periods_;
};

// The command on the session's task and window: the dialog, the question
// when the parent code is no summary unit of a period, the change under
// the wait window.
void RunBatchSetUpIdCommand(runtime::TOstrelSession &session, QWidget *owner);

} // namespace datatools
