// What a document stored in a cell stands for: its kind (from the class of
// its compound file), the file a copy of it becomes, and the package
// document that wraps a file the user inserts. Nothing here runs or shows
// anything; the bytes come from other installations and received packages
// and are read through the checked compound-file reader.
#pragma once

#include <string>
#include <string_view>

#include "controls/document/stored/compound_file.h"

namespace controls::document::stored {

// The desktop packager's class: a document that wraps one file.
extern const TClassId kPackageClass;

// A known document class: its program identifier and the extension of the
// files it stands for; empty texts for a class nobody here knows.
struct TDocumentClass {
  std::string ProgId;
  std::string Extension;
};
TDocumentClass FindDocumentClass(const TClassId &id);

// The compound file of a package document wrapping the file's bytes under
// its name (without folder), as the packager stores a file inserted into a
// cell.
std::string MakePackageDocument(std::string_view fileName, std::string_view fileBytes);

// The file a copy of the document becomes: a package gives the file it
// wraps; a document whose class keeps its file in a "Package" stream gives
// that stream; any other gives the compound file itself. The name is the
// wrapped file's or the stored name's, made safe as one file name, with the
// extension of the class when one is known. Raises kDamagedDocumentText when
// the bytes do not hold what their class promises.
struct TDocumentCopy {
  std::string Name; // GBK, one file name, never empty
  std::string Bytes;
};
TDocumentCopy ExtractDocument(std::string_view compound, std::string_view storedName);

// A name as one harmless file name: no folder, no characters a file name
// cannot hold, no leading dot or blank, at most 120 bytes (whole
// characters); "文档" when nothing is left.
std::string SafeDocumentName(std::string_view name);

// Whether a file of that name and content is a program or script that the
// desktop would run rather than show: by its extension and by the marks
// programs and scripts begin with.
bool IsExecutableDocument(std::string_view name, std::string_view bytes);

} // namespace controls::document::stored
