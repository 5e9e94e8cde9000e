// Boxes that ask for values: the value box with up to four labelled edits
// and the one-line input box. Both run through RunDialog; a check routine
// given by the caller decides whether OK may close the box, and Cancel or
// the close box leave the caller's values as they were. Texts are GBK.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rtl {
class TObject;
}

namespace controls {

// Looks at the values OK is about to give (and may change them); clearing
// accept, or raising, keeps the box open.
using TFieldValuesCheck =
    std::function<void(std::vector<std::string> &values, rtl::TObject *object, bool &accept)>;
// Raises to refuse the trimmed text; the box then stays open.
using TInputTextCheck = std::function<void(const std::string &text, rtl::TObject *object)>;

// The value box: labels are lines separated by CR LF (the first three, then
// the whole rest as the fourth); a label ending in the two characters "\p"
// loses them and its edit hides what is typed. values gives the edits'
// first texts and, after OK, holds one text per label. True for OK.
bool AskFieldValues(QWidget *owner, std::string_view caption, std::string_view labels,
                    std::vector<std::string> &values, rtl::TObject *object = nullptr,
                    const TFieldValuesCheck &check = {});

// The input box; text is the trimmed text after OK and empty after Cancel.
// True for OK.
bool AskInputText(std::string_view caption, std::string_view prompt, std::string_view defaultText,
                  rtl::TObject *object, const TInputTextCheck &check, std::string &text);

class TFieldValuesBox : public QDialog {
  Q_OBJECT
public:
  TFieldValuesBox(std::string_view caption, std::string_view labels,
                  const std::vector<std::string> &values, rtl::TObject *object,
                  TFieldValuesCheck check, QWidget *owner);

  int Count() const { return count_; }
  QLabel *Label(int i) const { return labels_[i]; }
  QLineEdit *Edit(int i) const { return edits_[i]; }
  QPushButton *OkButton() const { return ok_; }
  // The values the box closed with by OK.
  const std::vector<std::string> &Values() const { return values_; }

  void accept() override;

private:
  int count_ = 0;
  std::array<QLabel *, 4> labels_{};
  std::array<QLineEdit *, 4> edits_{};
  QPushButton *ok_;
  rtl::TObject *object_;
  TFieldValuesCheck check_;
  std::vector<std::string> values_;
};

class TInputBox : public QDialog {
  Q_OBJECT
public:
  TInputBox(std::string_view caption, std::string_view prompt, std::string_view defaultText,
            rtl::TObject *object, TInputTextCheck check);

  QLineEdit *Edit() const { return edit_; }
  QPushButton *OkButton() const { return ok_; }
  // The trimmed text of the edit.
  std::string Text() const;

  void accept() override;

private:
  QLineEdit *edit_;
  QPushButton *ok_;
  rtl::TObject *object_;
  TInputTextCheck check_;
};

} // namespace controls
