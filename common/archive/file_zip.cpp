/*
 * Writes and reads archives that are a plain marker followed by one compressed stream, with no
 * index, so entries can be reached only in order. Writers first collect files, then Pack runs once
 * through TZipOutput::Produce, which either finishes the target or discards it. The reader checks
 * the marker and two leading texts on opening, then takes one entry per call. It records the
 * files, folders and backups it makes, so that a failed extraction can undo all earlier ones too,
 * until the end of the archive makes them final.
 */
#include "common/archive/file_zip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "common/archive/entry_name.h"
#include "common/archive/zlib_stream.h"
#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "common/text/name_value_text.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

// The explicit length keeps the closing zero as the 22nd byte; built from the bare literal, the
// string would stop before it and no longer equal what Open collects.
const std::string kZipMarker("zipfile{ID:#%$^&@(!*}\0", 22);
// Has no closing zero: the compressed data follow the brace directly.
const std::string kOldZipMarker("{EB71174D-FD89-468E-B932-42A8286CC745}");

const char *const kZipNotArchiveText = "此文件不是一个压缩文件";
const char *const kZipSizeMismatchText = "unzip error,file size incorrect!";
const char *const kZipBadNameText = "压缩包中的文件名不合法：";
const char *const kZipDuplicateNameText = "压缩包中的文件重复：";
const char *const kZipTooLargeText = "压缩包中的文件超出允许的大小";
const char *const kZipDamagedText = "压缩文件已损坏";
const char *const kZipStoppedText = "解压缩已中止";
const char *const kZipNoRoomText = "磁盘空间不足，不能解压缩到：";

// Texts inside an archive are short; a longer one means damaged data.
constexpr std::size_t kZipMaxNameLength = 32 * 1024;
constexpr std::size_t kZipMaxHeaderLength = 16 * 1024 * 1024;
// What one reader may write unless told otherwise.
constexpr std::int64_t kZipDefaultMaxUnpacked = 64LL * 1024 * 1024 * 1024;
// Slack for what zlib holds back between calls.
constexpr std::int64_t kZipInflateSlack = 65536;

std::string ZipWithLeadingSeparator(const std::string &name) {
  return !name.empty() && name[0] == '\\' ? name : "\\" + name;
}

// For progress ranges, which take 32 bits: a total of 3 GB is shown as INT32_MAX instead of
// wrapping to a negative number.
int32_t ZipClampToInt32(std::int64_t v) {
  return static_cast<int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Empty when the path cannot be resolved, for example because it does not exist; WriteEntry
// refuses an entry whose target folder gives that. The buffer comes from realpath itself and has
// to be freed here.
std::string ZipRealPathOf(const std::string &systemPath) {
  char *real = ::realpath(fs::ToNative(systemPath).c_str(), nullptr);
  if (real == nullptr)
    return std::string();
  std::string result(real);
  std::free(real);
  return result;
}

// Keeps a file's present content under a free name beside it: a second
// link, so nothing is copied, or a copy where the file system has no links.
// Empty when neither can be made.
std::string ZipKeepAside(const std::string &native) {
  // Tries the suffixes 0 to 99. lstat also sees a dangling link as taken, and neither link nor
  // copy_file replaces a name that appears in between. A link shares its content with the
  // original, so it preserves the old text only because the target is replaced as a whole and not
  // written in place.
  for (int i = 0; i < 100; ++i) {
    const std::string backup = native + ".~unzip" + std::to_string(i);
    struct stat st {};
    if (::lstat(backup.c_str(), &st) == 0)
      continue;
    std::error_code ec;
    if (::link(native.c_str(), backup.c_str()) == 0 ||
        std::filesystem::copy_file(native, backup, ec))
      return backup;
    return std::string();
  }
  return std::string();
}

// Counts what an entry passed over holds and keeps none of it.
class TZipDiscardSink : public rtl::TStream {
public:
  std::int64_t Read(void *, std::int64_t) override { return 0; }
  std::int64_t Write(const void *, std::int64_t count) override {
    written_ += count;
    return count;
  }
  std::int64_t Seek(std::int64_t, rtl::TSeekOrigin) override { return written_; }
  std::int64_t Size() override { return written_; }
  void SetSize(std::int64_t) override {}
  std::int64_t Written() const { return written_; }

private:
  std::int64_t written_ = 0;
};

// A write-only stream into an atomically replaced file.
class TAtomicFileSink : public rtl::TStream {
public:
  explicit TAtomicFileSink(fs::AtomicFile &file) : file_(file) {}
  std::int64_t Read(void *, std::int64_t) override { return 0; }
  std::int64_t Write(const void *buffer, std::int64_t count) override {
    file_.Write(buffer, static_cast<std::size_t>(count));
    written_ += count;
    return count;
  }
  // Only a question for the position is answered: offset 0 from the current place or from the end.
  // Both are the same here, since writing is strictly sequential.
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override {
    if (offset == 0 && origin != rtl::soFromBeginning)
      return written_;
    throw rtl::EStreamError("无效的数据流位置");
  }
  void SetSize(std::int64_t) override { throw rtl::EStreamError("无效的数据流位置"); }

private:
  fs::AtomicFile &file_;
  std::int64_t written_ = 0;
};

} // namespace

// A count of 0 stands for the whole source from its start, so callers must not pass the length of
// an empty entry; they test for zero first. Other counts copy from the current position.
std::int64_t CopyStreamWithProgress(rtl::TStream &target, rtl::TStream &source, std::int64_t count,
                                    lib::IProgress *progress) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::int64_t kPiece = 61440;
  // The buffer is no larger than the data, and at least 1 byte. A count of 150000 is copied in
  // pieces of 61440, 61440 and 27120.
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, kPiece)));
  for (std::int64_t left = count; left > 0;) {
    const std::int64_t n = std::min(left, kPiece);
    source.ReadBuffer(buffer.data(), n);
    target.WriteBuffer(buffer.data(), n);
    left -= n;
    if (progress != nullptr) {
      progress->Advance(static_cast<int32_t>(n), 0);
      progress->ProcessMessages();
      progress->CheckCancel();
    }
  }
  return count;
}

// --- TZipOutput ----------------------------------------------------------------

TZipOutput::TZipOutput(const std::string &fileName, const std::string &marker)
    : atomic_(std::make_unique<fs::AtomicFile>(fileName)) {
  fileSink_ = std::make_unique<TAtomicFileSink>(*atomic_);
  target_ = fileSink_.get();
  // The marker must go out before the compression stream exists, because readers look for it
  // uncompressed; everything later passes through compressed_.
  target_->WriteBuffer(marker.data(), static_cast<std::int64_t>(marker.size()));
  compressed_ = std::make_unique<TCompressionStream>(*target_);
}

// The start position is taken before the marker is written, so Discard cuts the marker off as
// well. The stream stays the caller's and has to outlive this object.
TZipOutput::TZipOutput(rtl::TStream &stream, const std::string &marker)
    : target_(&stream), startPosition_(stream.Position()) {
  target_->WriteBuffer(marker.data(), static_cast<std::int64_t>(marker.size()));
  compressed_ = std::make_unique<TCompressionStream>(*target_);
}

TZipOutput::~TZipOutput() {
  // Covers an output that was never produced: its marker is already in the target by now. After
  // Finish this does nothing.
  Discard();
}

void TZipOutput::Discard() {
  if (finished_ || discarded_)
    return;
  discarded_ = true;
  if (atomic_ != nullptr) {
    atomic_.reset(); // removes the temporary file; the old file stays
    return;
  }
  // Cut the caller's stream back to where the archive began.
  try {
    // Swallows the failure because Discard runs in the destructor, where a throw would end the
    // program, and inside Produce's handler, where it would hide the first error.
    target_->SetSize(startPosition_);
  } catch (const std::exception &) {
  }
}

void TZipOutput::WriteText(const std::string &text) {
  // The extra byte is the closing zero that ReadText stops at, so "ab" takes 3 bytes. A zero
  // inside the text would end it early for the reader.
  compressed_->WriteBuffer(text.c_str(), static_cast<std::int64_t>(text.size()) + 1);
}

void TZipOutput::Produce(const std::function<void()> &write) {
  if (produced_)
    throw rtl::Exception("压缩包已经生成");
  // Set before writing, so a failed run cannot be repeated on a target that was already discarded.
  produced_ = true;
  try {
    write();
    Finish();
  } catch (...) {
    Discard();
    throw;
  }
}

void TZipOutput::Finish() {
  // The compressor has to hand over its last bytes before the file is committed. finished_ comes
  // last, so that a throw from either step still lets Discard clean up.
  compressed_->Finish();
  if (atomic_ != nullptr)
    atomic_->Commit();
  finished_ = true;
}

// --- TFileZip ------------------------------------------------------------------

TFileZip::TFileZip(const std::string &fileName) : output_(fileName, kZipMarker) {}
TFileZip::TFileZip(rtl::TStream &stream) : output_(stream, kZipMarker) {}
TFileZip::~TFileZip() = default;

// Only notes the file and adds to the announced total; the content is read in PackFiles, so the
// file must still be there then.
void TFileZip::AddFile(const std::string &path, const std::string &name) {
  if (!fs::FileExists(path))
    throw rtl::Exception(path + " not Exists!");
  const std::int64_t size = std::max<std::int64_t>(0, fs::FileSize(path));
  // The layout holds lengths as signed 32-bit integers.
  if (size > INT32_MAX)
    throw rtl::Exception("文件太大，不能压缩：" + fs::ShownPath(path));
  total_ += size;
  files_.push_back({path, name.empty() ? ExtractFileName(path) : name});
}

namespace {

// Walks a folder for either writer; a folder reached twice (through a link)
// is walked once.
void WalkZipFolder(const std::string &folder, const std::string &prefix, bool recursive,
                   const std::string &extensions, std::set<std::string> &visited,
                   const std::function<void(const std::string &, const std::string &)> &addFile,
                   const std::function<void(const std::string &, const std::string &)> &addFolder) {
  // Visited folders are compared by real path, which also ends the recursion when a link points
  // back to a parent.
  if (!visited.insert(ZipRealPathOf(folder)).second)
    return;
  const auto entries = fs::ListDir(folder, "*.*");
  if (!entries)
    return;
  for (const fs::DirEntry &entry : *entries) {
    const std::string path = folder + "\\" + entry.name;
    const std::string name = prefix + "\\" + entry.name;
    if (entry.isDirectory) {
      // Called before descending, so a folder's entry precedes those of its content. It is also
      // called when recursive is false.
      addFolder(path, name);
      if (recursive)
        WalkZipFolder(path, name, true, extensions, visited, addFile, addFolder);
      continue;
    }
    // The extension is looked up as a piece of the list, which the callers have put in upper case.
    // A file without an extension passes only when the list is empty.
    const std::string ext = rtl::UpperCase(ExtractFileExt(entry.name));
    if (extensions.empty() || (!ext.empty() && extensions.find(ext) != std::string::npos))
      addFile(path, name);
  }
}

} // namespace

void TFileZip::AddFolder(const std::string &folder, const std::string &prefix, bool recursive,
                         const std::string &extensions) {
  std::set<std::string> visited;
  // The empty folder callback means this layout holds files alone: an empty folder leaves no trace
  // in the archive.
  WalkZipFolder(
      ExcludeTrailingBackslash(folder), prefix, recursive, rtl::UpperCase(extensions), visited,
      [this](const std::string &path, const std::string &name) { AddFile(path, name); },
      [](const std::string &, const std::string &) {});
}

void TFileZip::Pack() {
  output_.Produce([this] { PackFiles(); });
}

// Layout inside the compressed stream: header text, size text, then for each file its name, the
// length twice as 32 bits and the bytes. File "a" with 3 bytes takes 2 + 4 + 4 + 3 = 13. No end
// mark follows; the reader stops when no further name comes.
void TFileZip::PackFiles() {
  if (progress_) {
    progress_->SetRange(1, ZipClampToInt32(total_), 1, 0);
    progress_->SetMessage("正在压缩文件...");
  }
  output_.WriteText(header_);
  // The sum of the sizes seen by AddFile. Lengths are taken again below, so this can differ from
  // what is written.
  sizeText_ = "size=" + std::to_string(total_);
  output_.WriteText(sizeText_);
  TCompressionStream &out = output_.Compressed();
  for (const Item &item : files_) {
    if (progress_) {
      progress_->ProcessMessages();
      progress_->SetDetail(fs::ShownPath(item.path));
    }
    rtl::TFileStream source(item.path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    // The length is taken now; the file may have changed since it was added.
    const std::int64_t length = source.Size();
    if (length > INT32_MAX)
      throw rtl::Exception("文件太大，不能压缩：" + fs::ShownPath(item.path));
    output_.WriteText(item.name);
    rtl::WriteLE32(out, static_cast<uint32_t>(length));
    rtl::WriteLE32(out, static_cast<uint32_t>(length));
    if (length > 0)
      CopyStreamWithProgress(out, source, length, progress_.Get());
  }
}

// --- TFileUnZip ----------------------------------------------------------------

TFileUnZip::TFileUnZip(const std::string &fileName) : maxUnpacked_(kZipDefaultMaxUnpacked) {
  file_ = std::make_unique<rtl::TFileStream>(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  Open(*file_);
}

// The caller keeps the stream and must let it outlive the reader, which goes on reading from it.
// Reading starts at the stream's present position, so an archive may be embedded behind other
// data.
TFileUnZip::TFileUnZip(rtl::TStream &stream) : maxUnpacked_(kZipDefaultMaxUnpacked) {
  Open(stream);
}

TFileUnZip::~TFileUnZip() {
  // A reader dropped halfway without a failure leaves its extracted files in place; only the
  // backups go.
  if (!failed_)
    DropKept();
}

void TFileUnZip::Open(rtl::TStream &source) {
  source_ = &source;
  // The marker is read as a zero-terminated text, but never further than a
  // marker can reach.
  std::string marker;
  char c = 0;
  // Read byte by byte, so that the source stands exactly at the first compressed byte when the
  // marker ends.
  while (marker.size() < kZipMarker.size() && source.Read(&c, 1) == 1) {
    marker += c;
    if (c == '\0')
      break;
  }
  if (marker != kZipMarker)
    throw rtl::Exception(kZipNotArchiveText);
  unzip_ = std::make_unique<TDecompressionStream>(source);
  bool atEnd = false;
  header_ = ReadText(kZipMaxHeaderLength, atEnd);
  sizeText_ = ReadText(kZipMaxHeaderLength, atEnd);
}

// Returns the bytes up to a zero, which is consumed but not returned. Data that stop in the middle
// of a text give the part read so far; atEnd is set only if not one byte came. With a limit of 3,
// "abc" passes and "abcd" throws at the d.
std::string TFileUnZip::ReadText(std::size_t limit, bool &atEnd) {
  std::string text;
  char c = 0;
  atEnd = false;
  for (;;) {
    if (unzip_->Read(&c, 1) != 1) {
      atEnd = text.empty();
      return text;
    }
    if (c == '\0')
      return text;
    if (text.size() >= limit)
      throw rtl::Exception(kZipDamagedText);
    text += c;
  }
}

void TFileUnZip::ReadEntryData(rtl::TStream &target) {
  // No room limit, since the target is a stream and not a folder; the limit on unpacked bytes
  // still applies.
  ReadEntryInto(target, INT64_MAX, std::string());
}

void TFileUnZip::ReadEntryInto(rtl::TStream &target, std::int64_t room, const std::string &folder) {
  // Read as signed, so a stored FFFFFFFF becomes -1 and is refused below even when both copies
  // agree.
  const int32_t length = static_cast<int32_t>(rtl::ReadLE32(*unzip_));
  if (static_cast<int32_t>(rtl::ReadLE32(*unzip_)) != length || length < 0)
    throw rtl::Exception(kZipSizeMismatchText);
  // A length the remaining compressed data cannot hold is a lie; refuse it
  // before writing anything.
  if (length > kMaxInflateRatio * unzip_->CompressedLeft() + kZipInflateSlack)
    throw rtl::Exception(kZipSizeMismatchText);
  // Written as a subtraction so that the sum cannot overflow. The limit spans all entries of the
  // reader, skipped ones included: with 60 of 100 used, 40 more pass and 41 do not.
  if (length > maxUnpacked_ - unpacked_)
    throw rtl::Exception(kZipTooLargeText);
  if (length > room)
    throw rtl::Exception(kZipNoRoomText + folder);
  unpacked_ += length;
  if (length > 0)
    CopyStreamWithProgress(target, *unzip_, length, progress_.Get());
}

// Gives the next name with one leading backslash, or an empty string at the end. With
// slashesAsFolders, "a/b.txt" is checked as "a\b.txt" and returned as "\a\b.txt". An empty name
// stored in the archive ends the reading too.
std::string TFileUnZip::ReadEntryName(bool slashesAsFolders) {
  bool atEnd = false;
  std::string name = ReadText(kZipMaxNameLength, atEnd);
  if (name.empty())
    return name;
  if (slashesAsFolders)
    std::replace(name.begin(), name.end(), '/', '\\'); // '/' is never a second byte
  const std::string stored = name;
  name = ZipWithLeadingSeparator(name);
  const std::string_view relative = std::string_view(name).substr(1);
  if (!IsContainedPath(relative))
    throw rtl::Exception(kZipBadNameText + name);
  // Add stands first so that every name is recorded; a second occurrence passes only if the name
  // is among the repeatable ones.
  if (!entryNames_.Add(relative) && !repeatable_.Contains(relative))
    throw rtl::Exception(kZipDuplicateNameText + name);
  // Runs after the built-in rules and sees the name without the added separator. Its result is not
  // looked at, so it can refuse an entry only by throwing.
  if (entryCheck_)
    entryCheck_(stored);
  return name;
}

bool TFileUnZip::SkipNext(std::string &name, std::int64_t &length) {
  if (failed_)
    throw rtl::Exception(kZipStoppedText);
  try {
    name = ReadEntryName(true);
    if (name.empty())
      return false;
    // The data still have to be decompressed: the next name begins where they end, and there is no
    // index to jump by.
    TZipDiscardSink sink;
    ReadEntryData(sink);
    length = sink.Written();
    return true;
  } catch (...) {
    // After an error the position in the stream is unknown, so later calls are refused instead of
    // taking data for a name.
    failed_ = true;
    throw;
  }
}

bool TFileUnZip::ExtractNext(const std::string &folder) {
  return Extract(folder, true, false, nullptr);
}

bool TFileUnZip::ExtractNextNamed(const std::string &folder, std::string &path) {
  // Slashes stay as stored and therefore appear in path; WriteEntry splits at either separator, so
  // the folders come out the same.
  return Extract(folder, false, true, &path);
}

bool TFileUnZip::Extract(const std::string &folder, bool slashesAsFolders, bool namedLog,
                         std::string *path) {
  if (failed_)
    throw rtl::Exception(kZipStoppedText);
  try {
    const std::string name = ReadEntryName(slashesAsFolders);
    if (name.empty()) {
      // The end of the archive is the point of no return: the backups are deleted and nothing can
      // be rolled back any more.
      DropKept();
      return false;
    }
    const std::string base = folder.empty() ? std::string(".") : folder;
    WriteEntry(base, name);
    const std::string target = base + name;
    const std::string shown = fs::ShownPath(target);
    const std::string logLine = namedLog ? "解压缩" + shown + "OK" : shown;
    // Still inside the try although the entry is already in place, so an exception from the
    // progress object removes this entry as well.
    if (progress_) {
      progress_->SetDetail(logLine);
      progress_->CheckCancel();
    }
    if (path != nullptr)
      *path = target;
    return true;
  } catch (...) {
    failed_ = true;
    // Undoes everything the reader has extracted so far, not just the entry that failed.
    RemoveCreated();
    throw;
  }
}

// Creates the folders, checks where they really lead, writes the data to a temporary file, saves
// the old content and only then replaces the target. The name must have passed ReadEntryName.
void TFileUnZip::WriteEntry(const std::string &folder, const std::string &name) {
  // The folders to exist, outermost first: missing parents of the target
  // folder, the folder itself, then the entry's own folders.
  std::vector<std::string> folders;
  std::string ancestor;
  const std::vector<std::string> folderNames = EntryPathNames(folder);
  for (std::size_t i = 0; i < folderNames.size(); ++i) {
    ancestor += (i == 0 ? "" : "\\") + folderNames[i];
    if (!folderNames[i].empty() && !fs::DirectoryExists(ancestor))
      folders.push_back(ancestor);
  }
  std::string parent = folder;
  const std::vector<std::string> names = EntryPathNames(name);
  // Leaves out the last name, which is the file. "\a\b\c.txt" splits into an empty name, a, b and
  // c.txt, so parent ends as folder\a\b.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (names[i].empty() || names[i] == ".")
      continue;
    parent += "\\" + names[i];
    folders.push_back(parent);
  }
  // Only folders made here are recorded, so a rollback does not touch those that existed before.
  for (const std::string &f : folders) {
    if (fs::DirectoryExists(f))
      continue;
    if (!fs::CreateDir(f))
      throw rtl::Exception("不能创建目录：" + fs::ShownPath(f));
    createdFolders_.push_back(f);
  }
  // Links already inside the target could still lead elsewhere.
  const std::string root = ZipRealPathOf(folder);
  const std::string real = ZipRealPathOf(parent);
  // The added "/" matters: with the root /t/out, /t/out/a passes, but /t/outer, which merely
  // begins the same, does not. Equality covers files directly in the folder.
  if (root.empty() || (real != root && real.compare(0, root.size() + 1, root + "/") != 0))
    throw rtl::Exception(kZipBadNameText + name);

  const std::string target = parent + "\\" + names.back();
  // Asked before Commit, after which the file exists in either case. It decides between keeping a
  // backup and noting the file as new.
  const bool existed = fs::FileExists(target);
  fs::AtomicFile file(target);
  // An entry may not overwrite the old content this reader keeps.
  for (const KeptFile &kept : keptFiles_)
    if (kept.backup == file.NativePath())
      throw rtl::Exception(kZipBadNameText + name);
  TAtomicFileSink sink(file);
  ReadEntryInto(sink, RoomAt(parent), parent);
  // By now the new data are complete, so a damaged entry fails without a backup being made. The
  // backup is recorded before Commit, so a failure there can still find it.
  if (existed) {
    // A failure later on must be able to give the old content back.
    const std::string backup = ZipKeepAside(file.NativePath());
    if (backup.empty())
      throw rtl::Exception("不能保留原文件：" + fs::ShownPath(target));
    keptFiles_.push_back({file.NativePath(), backup});
  }
  file.Commit();
  if (!existed)
    createdFiles_.push_back(target);
}

// Free space can be asked only for a folder that exists, so this looks for the deepest one. For
// "\a\b\c" with only "\a" present it asks about "\a"; for a relative path with nothing present,
// about ".".
std::int64_t TFileUnZip::RoomAt(const std::string &folder) const {
  std::string existing = ".";
  std::string ancestor;
  const std::vector<std::string> names = EntryPathNames(folder);
  for (std::size_t i = 0; i < names.size(); ++i) {
    ancestor += (i == 0 ? "" : "\\") + names[i];
    if (i == 0 && names[i].empty()) {
      existing = "\\"; // an absolute path: the root exists
      continue;
    }
    if (names[i].empty())
      continue;
    if (!fs::DirectoryExists(ancestor))
      break;
    existing = ancestor;
  }
  const double free = freeSpace_ ? freeSpace_(existing) : DiskFreeBytes(existing);
  // A file system that tells nothing (0) is not taken for a full one: a
  // write that finds it full fails on its own.
  if (!(free > 0))
    return INT64_MAX;
  // The upper bound of 9e18 keeps the conversion within 64 bits. Less free space than the margin
  // gives 0, so only empty entries still pass.
  return static_cast<std::int64_t>(std::clamp(free - static_cast<double>(kDiskMargin), 0.0, 9e18));
}

void TFileUnZip::RemoveCreated() {
  // Latest first, so a file replaced twice ends with its first content.
  for (auto it = keptFiles_.rbegin(); it != keptFiles_.rend(); ++it)
    ::rename(it->backup.c_str(), it->native.c_str());
  keptFiles_.clear();
  // Comes after the restoring, because a file that was created and later replaced by this reader
  // is in both lists: it first gets its earlier content back and is then deleted. The other order
  // would leave it behind.
  for (auto it = createdFiles_.rbegin(); it != createdFiles_.rend(); ++it)
    fs::DeleteFile(*it);
  // Only emptied folders go; anything else in them was there before.
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
    ::rmdir(fs::ToNative(*it).c_str());
  createdFiles_.clear();
  createdFolders_.clear();
}

// Makes the extraction final: with the lists emptied, a later RemoveCreated finds nothing to undo.
void TFileUnZip::DropKept() {
  for (const KeptFile &kept : keptFiles_)
    ::unlink(kept.backup.c_str());
  keptFiles_.clear();
  createdFiles_.clear();
  createdFolders_.clear();
}

void TFileUnZip::ExtractAll(const std::string &folder) {
  const std::string target = ExcludeTrailingBackslash(folder);
  const std::string sizeValue = FetchParamValue(sizeText_, "size");
  // A missing or unreadable size counts as 0 and passes the check below, leaving the decision to
  // the checks on each entry. "size=300" asks for 300 bytes.
  std::int64_t size = 0;
  if (!rtl::TryWholeInt64(sizeValue, size))
    size = 0;
  // What the archive declares must fit before anything is written; each
  // entry is checked again as it comes, since the declaration may lie.
  if (size > RoomAt(target))
    throw rtl::Exception(kZipNoRoomText + target);
  if (progress_) {
    progress_->SetRange(1, ZipClampToInt32(size), 1, 0);
    progress_->SetMessage("正在解压缩包...");
  }
  // The condition does all the work. An exception leaves the loop after Extract has rolled
  // everything back.
  while (ExtractNext(target)) {
  }
  if (progress_)
    progress_->SetMessage("解压缩包完毕");
}

// --- TFileZipOld ---------------------------------------------------------------

TFileZipOld::TFileZipOld(const std::string &fileName) : output_(fileName, kOldZipMarker) {}
TFileZipOld::TFileZipOld(rtl::TStream &stream) : output_(stream, kOldZipMarker) {}
TFileZipOld::~TFileZipOld() {
  Clear();
}

// A missing file is passed over silently, whereas TFileZip::AddFile throws.
void TFileZipOld::AddFile(const std::string &path, const std::string &name) {
  if (!fs::FileExists(path))
    return;
  TFileAddInfo info;
  info.path = path;
  info.size = std::max<std::int64_t>(0, fs::FileSize(path));
  info.attributes = FileAttributesText(path);
  info.name = ZipWithLeadingSeparator(name.empty() ? ExtractFileName(path) : name);
  total_ += info.size;
  entries_.push_back(std::move(info));
}

void TFileZipOld::AddFolderEntry(const std::string &path, const std::string &name) {
  TFileAddInfo info;
  info.path = ExcludeTrailingBackslash(path);
  info.attributes = FileAttributesText(info.path);
  info.name = ZipWithLeadingSeparator(name);
  info.isFolder = true;
  entries_.push_back(std::move(info));
}

void TFileZipOld::AddFolder(const std::string &folder, const std::string &name, bool recursive,
                            const std::string &extensions) {
  const std::string from = ExcludeTrailingBackslash(folder);
  const std::string as = ExcludeTrailingBackslash(name);
  // The folder gets its own entry ahead of its content. Without recursion, direct subfolders still
  // get entries, but nothing inside them does.
  AddFolderEntry(from, as);
  std::set<std::string> visited;
  WalkZipFolder(
      from, as, recursive, rtl::UpperCase(extensions), visited,
      [this](const std::string &path, const std::string &n) { AddFile(path, n); },
      [this](const std::string &path, const std::string &n) { AddFolderEntry(path, n); });
}

void TFileZipOld::Clear() {
  entries_.clear();
  // Reset together with the list, so total_ stays the sum of the listed file sizes.
  total_ = 0;
}

void TFileZipOld::Pack() {
  output_.Produce([this] { PackEntries(); });
}

// Layout: header text, summary text, then for each entry a text of named values and, for a file
// that is not empty, exactly sz bytes. Files of 100 and 200 bytes give "size=300;count=2". Folders
// add to the count but not to the size.
void TFileZipOld::PackEntries() {
  output_.WriteText(header_);
  sizeText_ = "size=" + std::to_string(total_) + ";count=" + std::to_string(entries_.size());
  output_.WriteText(sizeText_);
  if (progress_)
    progress_->SetRange(0, ZipClampToInt32(static_cast<std::int64_t>(entries_.size())), 1, 0);
  for (const TFileAddInfo &entry : entries_) {
    if (progress_) {
      progress_->CheckCancel();
      progress_->Step(0);
      progress_->SetDetail(fs::ShownPath(entry.path));
    }
    std::string text;
    SetParamValue(text, "fn", entry.name);
    SetParamValue(text, "ab", entry.attributes);
    SetParamValue(text, "sz", std::to_string(entry.size));
    SetParamValue(text, "dir", entry.isFolder ? "true" : "false");
    output_.WriteText(text);
    if (!entry.isFolder && entry.size > 0) {
      rtl::TFileStream source(entry.path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
      // Copies the size noted by AddFile, since sz has already been written with it. No progress
      // object is passed, because the range here counts entries and the copy would advance it by
      // bytes.
      CopyStreamWithProgress(output_.Compressed(), source, entry.size, nullptr);
    }
  }
}

} // namespace common
