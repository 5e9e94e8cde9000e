// The log box of the progress windows: one line per detail, emptied when it
// grows past kMaxLogLines so that a long run does not fill memory with it.
#pragma once

#include <string>

class QPlainTextEdit;

namespace controls {

constexpr int kMaxLogLines = 500;

// Empties the log when it holds more than kMaxLogLines lines, then adds the
// GBK text as a new line.
void AppendLogLine(QPlainTextEdit *log, const std::string &text);

} // namespace controls
