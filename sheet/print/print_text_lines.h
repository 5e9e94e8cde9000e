// Plain text lines on paper: each line of a result list printed as it
// stands, long lines wrapped at the page width, a new page when the next
// line does not fit. Used by the audit result windows, whose lists are text
// without any layout of their own.
#pragma once

#include <string>
#include <vector>

class QPrinter;

namespace sheet {

// One print job of the lines (GBK; a line holding CR LF counts as several)
// under the job title. Nothing for no lines. Raises PrintFailedText when the
// printer cannot be opened or a page cannot be started.
void PrintTextLines(QPrinter &printer, const std::vector<std::string> &lines,
                    const std::string &title);

} // namespace sheet
