// The system's archive files: task packages, task backups and analysis-table
// packages are written by TFileZip and read back by TFileUnZip. TFileZipOld
// writes the previous layout, which nothing reads back.
//
// Layout (integers little-endian):
//   "zipfile{ID:#%$^&@(!*}" byte 0, then one zlib stream (default level)
//   holding: the header text and byte 0; "size=" with the decimal sum of the
//   sizes of the added files and byte 0; then per file its name inside the
//   archive (a relative path, "\" between folders) and byte 0, its length as
//   a signed 32-bit integer twice, and exactly that many bytes. There is no
//   end record: the payload ends where the zlib stream ends.
//
// Older layout: "{EB71174D-FD89-468E-B932-42A8286CC745}" without terminator,
// then one zlib stream holding the header text and byte 0; "size=<sum>;
// count=<entries>" and byte 0; per entry its name=value text
// "fn=<\name>;ab=<HRS letters>;sz=<size>;dir=<true|false>" and byte 0,
// followed by the content of a file entry of size above 0.
//
// Writers: create, set the header, add files, Pack once. Pack finishes the
// zlib stream; an archive made over a file name replaces that file only
// when Pack succeeds, and one made over a stream is cut back to where it
// began when Pack fails or is never called, so a stopped or failed run
// leaves no half-written archive. Files the 32-bit lengths cannot hold are
// refused.
//
// Reader: created over a file or stream (marker, header and size text are
// read at once), then extracts forward only. Entry names are checked before
// anything is written by the one rule of entry_name.h (a second entry of
// the same name is refused too), and names that would resolve outside the
// target folder through a link are refused; every length is checked against
// what the compressed data can still hold and the total against a limit;
// the declared size and every length must also fit the free space of the
// target's file system less a margin.
// Each file is written beside its target and renamed into place when
// complete; a file it replaces keeps its old content under a second name
// beside it until the end of the archive is reached (or the reader is
// destroyed). When an extraction fails or is stopped, replaced files get
// their old content back, every file and folder this reader created is
// removed again and the error passes on; the reader then refuses to go on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/archive/entry_name.h"
#include "lib/class/progress.h"
#include "platform/rtl/streams.h"

namespace fs {
class AtomicFile;
}

namespace common {

class TCompressionStream;
class TDecompressionStream;

// Copies count bytes from the source's position (0: the whole source from
// its start) in pieces of at most 61440 bytes. After each piece the progress
// (may be nullptr) gets Advance(bar 0), ProcessMessages and CheckCancel.
// A short read raises. Returns the count.
std::int64_t CopyStreamWithProgress(rtl::TStream &target, rtl::TStream &source, std::int64_t count,
                                    lib::IProgress *progress);

// The sink shared by both writers: the marker, then the zlib stream, into a
// file replaced at the end or into the caller's stream.
class TZipOutput {
public:
  TZipOutput(const std::string &fileName, const std::string &marker);
  TZipOutput(rtl::TStream &stream, const std::string &marker);
  ~TZipOutput();
  TZipOutput(const TZipOutput &) = delete;
  TZipOutput &operator=(const TZipOutput &) = delete;

  TCompressionStream &Compressed() { return *compressed_; }
  void WriteText(const std::string &text); // the bytes and byte 0
  // Runs the writer's content, then ends the zlib stream and puts the
  // archive in place; when anything fails, what was written is removed and
  // the error passes on. Once per archive.
  void Produce(const std::function<void()> &write);

private:
  void Finish();
  // Removes what was written (the temporary file, or the bytes added to the
  // caller's stream); nothing after Finish.
  void Discard();

  std::unique_ptr<rtl::TStream> fileSink_; // writes into atomic_
  std::unique_ptr<fs::AtomicFile> atomic_;
  rtl::TStream *target_;
  std::int64_t startPosition_ = 0;
  std::unique_ptr<TCompressionStream> compressed_;
  bool produced_ = false;
  bool finished_ = false;
  bool discarded_ = false;
};

class TFileZip {
public:
  // Over a file name: the file is replaced when Pack succeeds.
  explicit TFileZip(const std::string &fileName);
  // Over the caller's stream, from its current position.
  explicit TFileZip(rtl::TStream &stream);
  ~TFileZip();
  TFileZip(const TFileZip &) = delete;
  TFileZip &operator=(const TFileZip &) = delete;

  void SetHeader(const std::string &text) { header_ = text; }
  // Queues one file; an empty name means the file's own name without folder.
  // Raises path + " not Exists!" for a missing file.
  void AddFile(const std::string &path, const std::string &name = std::string());
  // Queues the files of a folder (and of its subfolders when recursive),
  // named prefix + "\" + name; with an extension list (".DBF.MEM") only files
  // whose extension occurs in it.
  void AddFolder(const std::string &folder, const std::string &prefix, bool recursive,
                 const std::string &extensions);
  // Writes header, size text and every queued file, and completes the archive.
  void Pack();

  void SetProgress(lib::IProgress *progress) { progress_ = progress; }
  std::int64_t Total() const { return total_; }
  const std::string &SizeText() const { return sizeText_; }

private:
  void PackFiles();

  struct Item {
    std::string path;
    std::string name;
  };

  TZipOutput output_;
  std::vector<Item> files_;
  std::int64_t total_ = 0;
  std::string header_;
  std::string sizeText_;
  lib::TIntfRef<lib::IProgress> progress_; // counted: the sink lives while it is held
};

class TFileUnZip {
public:
  // Opens the file (or reads from the stream's position, the stream staying
  // the caller's) and reads marker, header and size text. Raises
  // "此文件不是一个压缩文件" when the marker is wrong.
  explicit TFileUnZip(const std::string &fileName);
  explicit TFileUnZip(rtl::TStream &stream);
  ~TFileUnZip();
  TFileUnZip(const TFileUnZip &) = delete;
  TFileUnZip &operator=(const TFileUnZip &) = delete;

  const std::string &GetHeader() const { return header_; }
  const std::string &SizeText() const { return sizeText_; }

  // Extracts the next file below the folder ("/" in its name read as "\");
  // false at the end of the archive.
  bool ExtractNext(const std::string &folder);
  // As ExtractNext, also giving the written path.
  bool ExtractNextNamed(const std::string &folder, std::string &path);
  void ExtractAll(const std::string &folder);
  // Reads the two lengths and the content of the current file into a stream.
  void ReadEntryData(rtl::TStream &target);
  // Reads the next entry's name (checked as for extraction, leading "\")
  // and passes over its bytes, which count against the limit; nothing is
  // written. False at the end of the archive.
  bool SkipNext(std::string &name, std::int64_t &length);
  // Called with each entry's name as stored (with "/" read as "\") once
  // the reader's own checks passed, before anything of it is written or
  // passed over; raising refuses the entry, which fails the extraction as
  // any error does.
  using TEntryCheck = std::function<void(const std::string &name)>;
  void SetEntryCheck(TEntryCheck check) { entryCheck_ = std::move(check); }
  // A name the archive's format itself writes twice (relative, no leading
  // ""): a second entry of it replaces the first instead of being refused.
  void AllowRepeated(const std::string &name) { repeatable_.Add(name); }

  void SetProgress(lib::IProgress *progress) { progress_ = progress; }
  // The most bytes all extracted files may hold together.
  void SetMaxUnpackedSize(std::int64_t bytes) { maxUnpacked_ = bytes; }
  // Free space the target's file system must keep: an archive that declares
  // more than the free space less this margin is refused, and no entry is
  // written that would eat into it.
  static constexpr std::int64_t kDiskMargin = 64LL * 1024 * 1024;
  // Free bytes at an existing folder (system path); DiskFreeBytes unless a
  // test sets another source.
  using TFreeSpaceSource = std::function<double(const std::string &folder)>;
  void SetFreeSpaceSource(TFreeSpaceSource source) { freeSpace_ = std::move(source); }

private:
  void Open(rtl::TStream &source);
  std::string ReadText(std::size_t limit, bool &atEnd);
  // The next entry's name, checked; empty at the end.
  std::string ReadEntryName(bool slashesAsFolders);
  bool Extract(const std::string &folder, bool slashesAsFolders, bool namedLog, std::string *path);
  void WriteEntry(const std::string &folder, const std::string &name);
  // What may still be written below the folder (its nearest existing
  // ancestor's free space less the margin); no limit when it is unknown.
  std::int64_t RoomAt(const std::string &folder) const;
  // ReadEntryData refusing a length beyond the room left below the folder.
  void ReadEntryInto(rtl::TStream &target, std::int64_t room, const std::string &folder);
  // Undoes this reader's work after a failure: replaced files get their
  // old content back, created files and folders go.
  void RemoveCreated();
  // The extraction is complete: the old contents of replaced files go.
  void DropKept();

  std::unique_ptr<rtl::TFileStream> file_;
  rtl::TStream *source_ = nullptr;
  std::unique_ptr<TDecompressionStream> unzip_;
  std::string header_;
  std::string sizeText_;
  lib::TIntfRef<lib::IProgress> progress_; // counted: the sink lives while it is held
  std::int64_t maxUnpacked_;
  std::int64_t unpacked_ = 0;
  TFreeSpaceSource freeSpace_;
  TEntryCheck entryCheck_;
  TEntryNameSet entryNames_;
  TEntryNameSet repeatable_;
  std::vector<std::string> createdFiles_;
  std::vector<std::string> createdFolders_;
  struct KeptFile {
    std::string native; // the replaced file
    std::string backup; // its old content, beside it
  };
  std::vector<KeptFile> keptFiles_;
  bool failed_ = false;
};

// One entry of the older writer.
struct TFileAddInfo {
  std::string path;
  std::int64_t size = 0;
  std::string attributes;
  std::string name;
  bool isFolder = false;
};

class TFileZipOld {
public:
  explicit TFileZipOld(const std::string &fileName);
  explicit TFileZipOld(rtl::TStream &stream);
  ~TFileZipOld();
  TFileZipOld(const TFileZipOld &) = delete;
  TFileZipOld &operator=(const TFileZipOld &) = delete;

  void SetHeader(const std::string &text) { header_ = text; }
  // A missing file is skipped. Names get a leading "\".
  void AddFile(const std::string &path, const std::string &name = std::string());
  void AddFolderEntry(const std::string &path, const std::string &name);
  // Records the folder itself, then its files; subfolders are walked when
  // recursive, else recorded as empty folder entries.
  void AddFolder(const std::string &folder, const std::string &name, bool recursive,
                 const std::string &extensions);
  void Clear();
  void Pack();

  void SetProgress(lib::IProgress *progress) { progress_ = progress; }
  const std::vector<TFileAddInfo> &Entries() const { return entries_; }

private:
  void PackEntries();

  TZipOutput output_;
  std::vector<TFileAddInfo> entries_;
  std::int64_t total_ = 0;
  std::string header_;
  std::string sizeText_;
  lib::TIntfRef<lib::IProgress> progress_; // counted: the sink lives while it is held
};

} // namespace common
