// The publishing wizard ("发布文档"): the documents, the server settings,
// then the server's own page in a browser that drives the rest through the
// page's `window.external` (StepPrev, stepNext, Finish, Cancel,
// PublishDocS). The rules live in publish_document.h; the browser is
// supplied by the program through SetPublishBrowserMaker: the module of
// publish_browser_module.h, loaded when the page is first shown, so no
// program carries the web engine from its start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "reports/publish/publish_document.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace common {
class TStringMap;
}
namespace controls {
class TWaitPage;
}
namespace taskmodel {
class TTask;
}

namespace reports {

class IChartRows;

// What the page's `window.external` calls. PublishDocS answers an empty
// text on success, else the failure's message (also shown to the user).
class IPublishHost {
public:
  virtual ~IPublishHost() = default;
  virtual void StepPrev() = 0;
  virtual void StepNext() = 0;
  virtual void Finish() = 0;
  virtual void Cancel() = 0;
  virtual std::string PublishDocS(const std::string &sessionId, const std::string &sessionName,
                                  const std::string &url) = 0;
};

class TPublishBrowser : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  virtual void Navigate(const QString &url) = 0;
  virtual void Stop() = 0;
};

// Null with `fault` saying why when no browser can be made; the wizard
// then offers the desktop's browser.
using TPublishBrowserMaker = TPublishBrowser *(*)(IPublishHost &host, QWidget *parent,
                                                  std::string &fault);
// Installed once at program start; without one the wizard's last step
// says the part is missing.
void SetPublishBrowserMaker(TPublishBrowserMaker maker);

class TPublishDocumentForm : public QDialog, public IPublishHost {
  Q_OBJECT
public:
  // `settings` is the task's use map (may be null: the options alone).
  TPublishDocumentForm(std::unique_ptr<TPublishDocument> job, common::TStringMap *settings,
                       QWidget *owner);
  ~TPublishDocumentForm() override;

  TPublishDocument &Job() { return *job_; }
  int Page() const;
  QTreeWidget *List() const { return list_; }
  QComboBox *UrlBox() const { return url_; }
  QLineEdit *UserEdit() const { return user_; }
  QLineEdit *PasswordEdit() const { return password_; }
  QCheckBox *RememberBox() const { return remember_; }
  QCheckBox *SslBox() const { return ssl_; }
  TPublishBrowser *Browser() const { return browser_; }
  // Shown while documents convert and go out; its log keeps the last run.
  controls::TWaitPage *ProgressPage() const { return progressPage_; }
  // The page address last opened.
  const std::string &ViewerAddress() const { return viewer_; }

  void FillList();
  void AddDocuments(const std::vector<std::string> &paths);
  void RemoveSelected();
  // "下一步(&N) >" and "< 上一步(&B)".
  void Next();
  void Back();
  TPublishSettings Settings() const;

  void StepPrev() override;
  void StepNext() override;
  void Finish() override;
  void Cancel() override;
  std::string PublishDocS(const std::string &sessionId, const std::string &sessionName,
                          const std::string &url) override;

protected:
  void done(int result) override;

private:
  void ShowPage(int page);
  void CloseLater();

  std::unique_ptr<TPublishDocument> job_;
  common::TStringMap *settings_;
  QStackedWidget *pages_;
  QTreeWidget *list_;
  QComboBox *url_;
  QLineEdit *user_, *password_;
  QCheckBox *remember_, *ssl_;
  QPushButton *back_, *next_;
  QWidget *banner_;
  TPublishBrowser *browser_ = nullptr;
  controls::TWaitPage *progressPage_ = nullptr;
  std::string viewer_;
  int addedTimes_ = 0;
};

// The charts of the task by name, each drawn on a hidden 900 x 700 chart
// and written as a JPEG picture; false for a name without a definition.
bool ChartToJpegFile(taskmodel::TTask &task, const std::string &name, const std::string &path,
                     IChartRows *rows);

// The entry points: the chart manager's "发布" and the analysis-table
// manager's; reports are named, their display names looked up.
void PublishCharts(taskmodel::TTask &task, const std::vector<std::string> &charts, IChartRows *rows,
                   QWidget *owner);
void PublishReports(taskmodel::TTask &task, const std::vector<std::string> &reports,
                    QWidget *owner);

} // namespace reports
