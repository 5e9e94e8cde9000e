#include "reports/web/publish_browser.h"

#include <QFile>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "platform/gbk/qstring_codec.h"
#include "reports/forms/publish_forms.h"
#include "reports/web/publish_external.h"

namespace reports::web {

namespace {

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

class TWebPublishBrowser : public TPublishBrowser {
public:
  TWebPublishBrowser(IPublishHost &host, QWidget *parent) : TPublishBrowser(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    layout->addWidget(view_);
    auto *channel = new QWebChannel(view_->page());
    channel->registerObject(QStringLiteral("publisher"), new TPublishExternal(host, channel));
    view_->page()->setWebChannel(channel, QWebEngineScript::MainWorld);

    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("publish-external"));
    script.setSourceCode(QString::fromUtf8(library.readAll()) + QString::fromUtf8(kExternalScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    view_->page()->scripts().insert(script);
  }

  void Navigate(const QString &url) override { view_->setUrl(QUrl(url)); }
  void Stop() override { view_->stop(); }

private:
  QWebEngineView *view_;
};

TPublishBrowser *MakeWebPublishBrowser(IPublishHost &host, QWidget *parent) {
  return new TWebPublishBrowser(host, parent);
}

} // namespace

void InstallPublishBrowser() {
  SetPublishBrowserMaker(&MakeWebPublishBrowser);
}

} // namespace reports::web
