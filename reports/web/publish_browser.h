// The browser module of the publishing wizard: Qt WebEngine showing the
// report server's page, whose `window.external` (StepPrev, stepNext,
// Finish, Cancel, PublishDocS) is the object the wizard gives, reached
// through QWebChannel. The methods answer promises: PublishDocS's resolves
// to "" on success, else to the failure's text. Built as a module of its
// own and loaded by the wizard on first use (reports/forms/publish_browser_module.h);
// it links nothing of the system but Qt.
#pragma once

#include <QObject>

#include "reports/forms/publish_browser_module.h"

namespace reports::web {

class TWebPublishBrowserModule : public QObject, public IPublishBrowserModule {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID PublishBrowserModuleIid)
  Q_INTERFACES(reports::IPublishBrowserModule)
public:
  QWidget *MakeView(QObject *external, QWidget *parent) override;
  void Navigate(QWidget *view, const QString &url) override;
  void Stop(QWidget *view) override;
};

} // namespace reports::web
