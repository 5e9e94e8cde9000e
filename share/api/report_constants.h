// Words and codes of the report model shared by the report file, the text
// definitions, the structure hash and the editors, so that every stored
// text uses the same words.
#pragma once

#include <string>

namespace shareapi {

class TReport;

// "basic", "planar", ... for the stored type codes 0 to 8
// (stream_blocks.h); empty for any other code.
std::string ReportTypeName(int code);
// The type name of the report's stored code ("xxb" for the unit-list
// report), as the structure hash and the text definitions write it.
std::string ReportTypeText(const TReport &report);

} // namespace shareapi
