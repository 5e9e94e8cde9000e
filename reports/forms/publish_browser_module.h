// The publishing wizard's browser lives in a module of its own beside the
// program ("publish_browser.so"), so that the web engine (and Qt Quick and
// Qml under it) is loaded only when the wizard first shows the server's
// page, never at start. The module speaks only Qt: it makes a view whose
// page sees the given object as `window.external`, and navigates and stops
// it. Loading happens once per process; a module that is missing or does
// not load gives its reason, and the wizard offers the desktop's browser.
#pragma once

#include <string>

#include <QtPlugin>

class QObject;
class QString;
class QWidget;

namespace reports {

class IPublishBrowserModule {
public:
  virtual ~IPublishBrowserModule() = default;
  // A browser view inside `parent` whose pages see `external` (its
  // invokable methods) as `window.external`.
  virtual QWidget *MakeView(QObject *external, QWidget *parent) = 0;
  virtual void Navigate(QWidget *view, const QString &url) = 0;
  virtual void Stop(QWidget *view) = 0;
};

// The module's file name, in the program's folder.
inline constexpr const char *PublishBrowserModuleFile = "publish_browser.so";

// Makes the wizard take its browser from the module in `folder` (the
// program's own folder), loaded on the first use; once at program start.
void InstallPublishBrowserModule(const std::string &folder);

} // namespace reports

#define PublishBrowserModuleIid "cn.corvane.Ostrel.PublishBrowserModule/1"
Q_DECLARE_INTERFACE(reports::IPublishBrowserModule, PublishBrowserModuleIid)
