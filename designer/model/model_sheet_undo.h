// The designer's undo item for sheets: a structure edit (rows, columns,
// merging, clearing, formulas over a selection) records the whole sheet in
// its file's form before it changes, and undoing reads those bytes back
// and binds the grid's cells again, so the sheet is as it was byte for
// byte; the sheet's TRPCell objects are made anew, so a reference to one
// does not outlive an undo. The item class registers with the runtime's undo factory under
// the designer's operation names; cells recorded in such an operation
// record their sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtl {
class TStream;
}
namespace taskmodel {
class TReport;
}

namespace designer::model {

class TRPForm;

// The operation names the sheet item serves.
const std::vector<std::string> &SheetUndoOperationNames();

// Every sheet the designer holds is known to the item class (the sheet's
// constructor and destructor call these; attaching again changes
// nothing); the first registers the class.
// An item passes over a sheet closed since it was recorded, so closing a
// sheet leaves the other sheets' undo steps in place.
void AttachSheetUndo(TRPForm &sheet);
void DetachSheetUndo(TRPForm &sheet);

// Records the sheet in the open operation; nothing when none is open.
void RecordSheetUndo(TRPForm &sheet);

// Reads the sheet anew from a sheet file's bytes, its cells bound again
// (a TRPCell held from before does not outlive it); marks it modified.
// Raises the reader's message for bytes that are no sheet, and the sheet
// is then not to be used.
void ReadSheetAnew(TRPForm &sheet, rtl::TStream &bytes);

// The number a sheet alive now was given when first known (0 for none),
// and the sheet alive under that report and number: an item holding a
// closed sheet's report finds nothing, even at a reused address.
std::uint64_t SheetSerial(const taskmodel::TReport *report);
TRPForm *LiveSheet(const taskmodel::TReport *report, std::uint64_t serial);

} // namespace designer::model
