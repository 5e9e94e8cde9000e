// The object the server page sees as `window.external`: each call goes to
// the publishing wizard. Texts cross as Unicode and are GBK on the
// wizard's side.
#pragma once

#include <QObject>
#include <QString>

namespace reports {

class IPublishHost;

class TPublishExternal : public QObject {
  Q_OBJECT
public:
  TPublishExternal(IPublishHost &host, QObject *parent) : QObject(parent), host_(host) {}

  Q_INVOKABLE void StepPrev();
  Q_INVOKABLE void stepNext();
  Q_INVOKABLE void Finish();
  Q_INVOKABLE void Cancel();
  // "" when published, else the failure's text.
  Q_INVOKABLE QString PublishDocS(const QString &sessionId, const QString &sessionName,
                                  const QString &url);

private:
  IPublishHost &host_;
};

} // namespace reports
