// "自定义主关键字": the main key of a variable-length sheet chosen from its
// data cells. ">" (or a double click) moves the chosen field to the end of
// the key, "<" (or a double click there) gives it back, "<<" gives back
// all; once the task's database exists the dialog only shows the key.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;
class QPushButton;

namespace designer::model {
class TRPForm;
}

namespace designer::model::forms {

inline constexpr const char *MainKeyCaption = "自定义主关键字";

class Tdefinindexform : public QDialog {
public:
  Tdefinindexform(TRPForm &sheet, QWidget *parent = nullptr);

  QListWidget *Fields() const { return fields_; }
  QListWidget *KeyFields() const { return keys_; }
  std::vector<std::string> KeyNames() const;
  void AddSelected();
  void RemoveSelected();
  void RemoveAll();

private:
  QListWidget *fields_;
  QListWidget *keys_;
};

// True on OK, the sheet's key then set from the dialog.
bool EditMainKey(TRPForm &sheet, QWidget *parent = nullptr);

} // namespace designer::model::forms
