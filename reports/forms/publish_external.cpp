/*
 * Forwards each call from the server's page to the publishing host; PublishDocS turns its
 * arguments from Unicode into GBK and the answer back, so the host's failure text becomes the
 * page's return value.
 */
#include "reports/forms/publish_external.h"

#include "platform/gbk/qstring_codec.h"
#include "reports/forms/publish_forms.h"

namespace reports {

void TPublishExternal::StepPrev() {
  host_.StepPrev();
}

void TPublishExternal::stepNext() {
  host_.StepNext();
}

void TPublishExternal::Finish() {
  host_.Finish();
}

void TPublishExternal::Cancel() {
  host_.Cancel();
}

QString TPublishExternal::PublishDocS(const QString &sessionId, const QString &sessionName,
                                      const QString &url) {
  return gbk::ToQString(host_.PublishDocS(gbk::FromQString(sessionId),
                                          gbk::FromQString(sessionName), gbk::FromQString(url)));
}

} // namespace reports
