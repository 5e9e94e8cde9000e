// TRegComboBox: a combo box whose items are a history kept in the settings
// store under HKEY_CURRENT_USER: loaded once when the box is first shown
// (or when the owner asks), saved when the owner calls SaveHistory, most
// recent first, at most RegMaxCount items.
#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace controls {

enum class TRegLocation { CurrentUser, LocalMachine };

class TRegComboBox : public QComboBox {
public:
  explicit TRegComboBox(QWidget *parent = nullptr);

  // Only RegKey and RegMaxCount count; the others are kept for the forms
  // that set them.
  bool RegAutoFindValue = false;
  int RegAutoFindDelay = 0;
  bool RegAutoFindCaseSensitive = false;
  bool RegEnabled = true;
  bool RegShowWarning = false;
  TRegLocation RegLocation = TRegLocation::CurrentUser; // the history is per user whatever it says
  bool RegSaveOnExit = false;
  std::string RegKey;
  int RegMaxCount = 20;

  // The control's name, the name of the stored value (GBK).
  const std::string &Name() const { return name_; }
  void SetName(const std::string &name);

  // Adds the stored items once; later calls do nothing.
  void LoadHistory();
  // Puts the text first and writes the history; false when it could not be
  // written.
  bool SaveHistory();

  std::vector<std::string> Items() const;
  std::string Text() const;
  void SetText(const std::string &text);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void SetItems(const std::vector<std::string> &items);

  std::string name_;
  bool loaded_ = false;
};

} // namespace controls
