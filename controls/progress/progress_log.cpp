/*
 * Appends to a log box and bounds its size; the check precedes the append, so the box can reach
 * 501 lines before the next call empties it.
 */
#include "controls/progress/progress_log.h"

#include <QPlainTextEdit>

#include "platform/gbk/qstring_codec.h"

namespace controls {

void AppendLogLine(QPlainTextEdit *log, const std::string &text) {
  if (log->blockCount() > kMaxLogLines)
    log->clear();
  log->appendPlainText(gbk::ToQString(text));
}

} // namespace controls
