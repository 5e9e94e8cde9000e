#include "reports/web/publish_browser.h"

#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

// Qt Gui's own setter of the context every OpenGL context shares with. A
// program that links the web engine gets one made at start; a module
// loaded later makes it itself, before the engine's first view.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace reports::web {

namespace {

// Made once, as the application would have made it: a context that cannot
// be created still serves, and the engine then draws in software.
void EnsureShareContext() {
  if (QOpenGLContext::globalShareContext())
    return;
  auto *context = new QOpenGLContext(qApp);
  context->create();
  qt_gl_set_global_share_context(context);
}

// Runs before the page's own scripts: `window.external` exists at once and
// its calls wait for the channel.
constexpr const char *kExternalScript = R"JS(
(function () {
  var ready = new Promise(function (resolve) {
    function connect() {
      if (typeof qt !== 'undefined' && qt.webChannelTransport)
        new QWebChannel(qt.webChannelTransport, function (channel) {
          resolve(channel.objects.publisher);
        });
      else
        setTimeout(connect, 10);
    }
    connect();
  });
  function call(name, args) {
    return ready.then(function (publisher) {
      return new Promise(function (done) {
        publisher[name].apply(publisher, args.concat([done]));
      });
    });
  }
  var external = {};
  ['StepPrev', 'stepNext', 'Finish', 'Cancel'].forEach(function (name) {
    external[name] = function () { return call(name, []); };
  });
  external.PublishDocS = function (sessionId, sessionName, url) {
    return call('PublishDocS', [String(sessionId), String(sessionName), String(url)]);
  };
  Object.defineProperty(window, 'external', {value: external, configurable: true});
})();
)JS";

QWebEngineView *ViewOf(QWidget *view) {
  return static_cast<QWebEngineView *>(view);
}

} // namespace

QWidget *TWebPublishBrowserModule::MakeView(QObject *external, QWidget *parent) {
  EnsureShareContext();
  auto *view = new QWebEngineView(parent);
  auto *channel = new QWebChannel(view->page());
  channel->registerObject(QStringLiteral("publisher"), external);
  view->page()->setWebChannel(channel, QWebEngineScript::MainWorld);

  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  library.open(QIODevice::ReadOnly);
  QWebEngineScript script;
  script.setName(QStringLiteral("publish-external"));
  script.setSourceCode(QString::fromUtf8(library.readAll()) + QString::fromUtf8(kExternalScript));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  view->page()->scripts().insert(script);
  return view;
}

void TWebPublishBrowserModule::Navigate(QWidget *view, const QString &url) {
  ViewOf(view)->setUrl(QUrl(url));
}

void TWebPublishBrowserModule::Stop(QWidget *view) {
  ViewOf(view)->stop();
}

} // namespace reports::web
