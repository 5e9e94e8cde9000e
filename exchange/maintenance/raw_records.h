// Rescues the rows of a table file that may be damaged: the old file is
// read byte by byte, never through the engine and never trusting its
// record count, and every complete, undeleted row is appended to a new
// table open in the engine, memo values coming from the old ".FPT".
//
// Where the old header is sane (field list ended, widths adding up within
// the row, header and rows inside the file) the old layout is read from it
// and the new table's fields are filled from the old fields of the same
// name (ASCII case ignored), each value converted to the new field's kind;
// a new field with no old one stays blank. Otherwise the old file is taken
// to have the new table's layout in the FoxPro form (a header of 328 + 32
// bytes per field, the fields in the new order and widths, then the null
// flags, bit i for field i).
#pragma once

#include <functional>
#include <string>

#include "lib/class/progress.h"

namespace xbase {
class Data4;
}

namespace exchange::maintenance {

// Called after each appended row, that row current, so that the caller may
// change fields of it.
using TRawRowCallback = std::function<void(xbase::Data4 *target)>;

// Copies the rows of the old table file into the open target (rows already
// in it stay; the caller closes it). Bar 0 of the progress goes over the
// bytes of the rows; a stop ends the copy with the rows copied so far.
// Reading errors other than the end of the file and append failures raise.
void CopyRawRecords(const std::string &oldTable, xbase::Data4 *target, lib::IProgress *progress,
                    const TRawRowCallback &onRow = {});

} // namespace exchange::maintenance
