/*
 * Moves package bytes between one large file and numbered piece files, and drives the exchange of
 * those pieces with a server. TFilePakagePorcess builds one TTotalPackage on first use, and its
 * split, merge and transfer methods all work on that object's count, total size and folder. An
 * upload runs Split, which sets the count, and then UploadPieces. A download needs the count and
 * total size set from outside first, then runs DownloadPieces and Merge. Each piece passes through
 * a TSplitPackage, where CopyDataFrom must come before SaveToFile, and LoadFromFile before
 * CopyDataTo.
 */
#include "exchange/transports/package_split.h"

#include <chrono>
#include <map>
#include <thread>

#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/files/temp_folders.h"
#include "common/text/string_map.h"
#include "exchange/net/reply_lines.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task_registration.h"

namespace exchange::transports {

namespace {

constexpr std::int64_t kCopyBlock = 32768;

// Writes the bytes alone, with no length and no terminator, so callers put in the line ends
// themselves.
void PpText(rtl::TStream &stream, std::string_view text) {
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Copies up to count bytes; stops early when the source runs out.
std::int64_t PpCopy(rtl::TStream &source, rtl::TStream &target, std::int64_t count) {
  char block[kCopyBlock];
  std::int64_t copied = 0;
  while (copied < count) {
    // A count of 70000 is read as 32768, 32768 and 4464 when the source delivers in full. A
    // shorter read is no error: the loop asks again for the rest, and only 0 or less ends it.
    const std::int64_t n = source.Read(block, std::min(kCopyBlock, count - copied));
    if (n <= 0)
      break;
    target.WriteBuffer(block, n);
    copied += n;
  }
  return copied;
}

// Text that is not a number gives def, so a caller picks a default that its own check can
// recognise: DownloadPieces passes -1 for the index, since 0 is a real piece.
std::int64_t PpIntOr(const common::TStringMap &map, std::string_view name, std::int64_t def) {
  std::int64_t value = def;
  return net::ParseInt64(net::TrimBlanks(map.ValueOf(name)), value) ? value : def;
}

// The status without its first word.
std::string PpStatusText(const std::string &status) {
  // "FAIL disk full" gives "disk full"; a status of one word gives an empty text.
  const auto blank = status.find(' ');
  return blank == std::string::npos ? std::string() : status.substr(blank + 1);
}

// The steady clock does not jump when the system time is changed, so the wait limits hold. Only
// the difference between two calls has a meaning.
std::int64_t PpNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Pumping the messages here lets a window show the text before the next request blocks the thread.
void PpDetail(lib::IProgress *progress, const std::string &text) {
  if (progress) {
    progress->SetDetail(text);
    progress->ProcessMessages();
  }
}

} // namespace

bool IsGuidText(const std::string &text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}')
    return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    // The opening brace takes index 0, so the dashes of the 8-4-4-4-12 form fall on 9, 14, 19 and
    // 24.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-')
        return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      // The cast above is needed because isxdigit is undefined for a negative char, which a
      // non-ASCII byte can be.
      return false;
    }
  }
  return true;
}

// --- One piece ----------------------------------------------------------------

TSplitPackage::TSplitPackage(std::string path)
    : path_(std::move(path)), head_(std::make_unique<common::TStringMap>("\r\n", "=")) {}

// Removes only the temporary data copy; the piece file at path_ stays.
TSplitPackage::~TSplitPackage() {
  if (!dataFile_.empty())
    fs::DeleteFile(dataFile_);
}

// Carries the parsed head into the public fields. A number that can't be parsed becomes 0, which
// the later comparisons in Merge and DownloadPieces then judge.
void TSplitPackage::ReadHead() {
  guid = head_->ValueOf("guid");
  size = PpIntOr(*head_, "size", 0);
  index = PpIntOr(*head_, "index", 0);
  total = PpIntOr(*head_, "total", 0);
  totalSize = PpIntOr(*head_, "totalsize", 0);
}

// The fields win over what the head map held, while other entries set through Head() stay in it.
// SaveToFile calls this last, so that size is already the count really copied.
void TSplitPackage::WriteHead() {
  head_->SetValue("guid", guid);
  head_->SetValue("index", std::to_string(index));
  head_->SetValue("size", std::to_string(size));
  head_->SetValue("total", std::to_string(total));
  head_->SetValue("totalSize", std::to_string(totalSize));
}

// size goes in as the limit and comes out as the result. With a 100-byte package and pieces of 40,
// the third call asks for 40, gets 20 and sets size to 20. A second call drops the temporary file
// of the first.
void TSplitPackage::CopyDataFrom(rtl::TStream &stream) {
  if (!dataFile_.empty())
    fs::DeleteFile(dataFile_);
  dataFile_ = common::NewTempFileName(".tmp");
  rtl::TFileStream data(dataFile_, rtl::fmCreate);
  size = PpCopy(stream, data, size);
}

void TSplitPackage::SaveToFile() {
  fs::DeleteFile(path_);
  rtl::TFileStream file(path_, rtl::fmCreate);
  WriteHead();
  // The head carries the size, so the data must have been copied before; the reader has no other
  // way to know where the data ends.
  PpText(file, "<head>\r\n" + head_->BuildText() + "\r\n</head>\r\n<data>\r\n");
  if (!dataFile_.empty()) {
    rtl::TFileStream data(dataFile_, rtl::fmOpenRead);
    PpCopy(data, file, size);
  }
  // This tail is never parsed: LoadFromFile returns at the first data line and CopyDataTo stops
  // after size bytes.
  PpText(file, "\r\n\r\n<data>\r\n");
}

// Reads line by line up to the data line and leaves the data itself on disk, noting only where it
// starts. Lines outside the head that are neither marker are skipped.
void TSplitPackage::LoadFromFile() {
  const auto fail = [this] { return rtl::Exception("无法载入数据包:" + fs::ShownPath(path_)); };
  if (!fs::FileExists(path_) || fs::FileSize(path_) <= 0)
    throw fail();
  rtl::TFileStream file(path_, rtl::fmOpenRead | rtl::fmShareDenyNone);
  const std::int64_t end = file.Size();
  std::string line;
  while (net::ReadReplyLine(file, line)) {
    line = net::TrimBlanks(line);
    // The sixth character must end the tag name, so "<head>" and "<head x>" match but "<header>"
    // does not.
    if (line.starts_with("<head") && line.size() >= 6 && (line[5] == '>' || line[5] == ' ')) {
      bool closed = false;
      while (net::ReadReplyLine(file, line)) {
        if (line == "</head>") {
          closed = true;
          break;
        }
        // Splits at the first equals sign, so a value may contain more of them; a line without one
        // is ignored.
        const auto eq = line.find('=');
        if (eq != std::string::npos)
          head_->SetValue(line.substr(0, eq), line.substr(eq + 1));
      }
      // The file ended inside the head, so the fields can't be relied on.
      if (!closed)
        throw rtl::Exception("Eof");
      ReadHead();
    } else if (line.starts_with("<data") && line.size() >= 6 &&
               (line[5] == '>' || line[5] == ' ')) {
      // The position is right only while ReadReplyLine leaves the stream directly behind the line
      // it returned; a reader that buffers ahead would shift the data.
      dataOffset_ = file.Position();
      // The claimed size is held against the bytes left, not added to the offset, so a huge value
      // can't overflow. With 500 bytes in the file and data from 120, up to 380 pass.
      if (size < 0 || size > end - dataOffset_)
        throw fail();
      return;
    }
  }
}

void TSplitPackage::CopyDataTo(rtl::TStream &stream) {
  // Still -1 when LoadFromFile was not called or met no data line.
  if (dataOffset_ < 0)
    throw rtl::Exception("无法载入数据包:" + fs::ShownPath(path_));
  rtl::TFileStream file(path_, rtl::fmOpenRead | rtl::fmShareDenyNone);
  file.SetPosition(dataOffset_);
  // The file is opened anew here, so it may have become shorter since LoadFromFile checked it.
  if (PpCopy(file, stream, size) != size)
    throw rtl::Exception("无法载入数据包:" + fs::ShownPath(path_));
}

// --- The piece set ------------------------------------------------------------

TTotalPackage::TTotalPackage(std::string guid, std::int64_t pieceSize, std::string packageFile,
                             std::string baseFolder)
    : guid(std::move(guid)), baseFolder(std::move(baseFolder)), packageFile(std::move(packageFile)),
      pieceSize(pieceSize) {}

std::string TTotalPackage::Folder() const {
  return common::IncludeTrailingBackslash(baseFolder) + guid;
}

// Creates the folder when it is missing, so callers may write into the result at once.
std::string TTotalPackage::ForceFolder() const {
  const std::string folder = Folder();
  if (!fs::DirectoryExists(folder) && !common::ForceDirectoryPath(folder))
    throw rtl::Exception("无法创建目录:" + fs::ShownPath(folder));
  return folder;
}

// Goes through ForceFolder, so even the question PieceExists creates the folder, and asking after
// DeleteFolder brings it back empty.
std::string TTotalPackage::PieceFile(std::int64_t index) const {
  return ForceFolder() + "\\" + std::to_string(index);
}

bool TTotalPackage::PieceExists(std::int64_t index) const {
  return fs::FileExists(PieceFile(index));
}

// Looks at existence alone, not at content, which is why DownloadPieces checks a piece before it
// puts it here. With a count of 0 the answer is empty, meaning complete.
std::string TTotalPackage::FirstMissingPiece() const {
  for (std::int64_t i = 0; i < count; ++i)
    if (!PieceExists(i))
      return std::to_string(i);
  return {};
}

// Uses Folder and not ForceFolder, so that deleting doesn't first create the folder.
void TTotalPackage::DeleteFolder() const {
  if (fs::DirectoryExists(Folder()))
    common::TryDeleteFolder(Folder());
}

void TTotalPackage::Split(lib::IProgress *progress) {
  if (!fs::FileExists(packageFile)) {
    if (progress)
      progress->SetMessage("文件:" + fs::ShownPath(packageFile) + "不存在!");
    return;
  }
  // pieceSize is the divisor below, so 0 must stop here.
  if (pieceSize <= 0)
    throw rtl::Exception("分包大小必须大于0!");
  if (progress)
    progress->SetMessage("正在读取数据包信息!");
  rtl::TFileStream package(packageFile, rtl::fmOpenRead | rtl::fmShareDenyNone);
  totalSize = package.Size();
  // Rounds up: 100 bytes in pieces of 40 give 139 / 40 = 3, 80 bytes give 119 / 40 = 2, and an
  // empty package gives 39 / 40 = 0 and so no piece.
  count = (totalSize + pieceSize - 1) / pieceSize;
  if (progress) {
    progress->SetDetail("正在计算分包个数,总大小:" + std::to_string(totalSize) + "共" +
                        std::to_string(count) + "个包!");
    progress->SetMessage("正在进行拆包......");
    progress->SetRange(0, static_cast<int32_t>(count), 1, 0);
  }
  // A free size of 0 skips the check instead of failing it.
  const double free = common::DiskFreeBytes(ForceFolder());
  if (free != 0 && free < static_cast<double>(totalSize)) {
    throw rtl::Exception("拆分包过程所需磁盘空间：" +
                         rtl::FloatToFixedText(static_cast<double>(totalSize) / 1024 / 1024, 6) +
                         "M，超过磁盘剩余空间：" + rtl::FloatToFixedText(free / 1024 / 1024, 6) +
                         "M");
  }
  // The pieces share one package stream, and each copy continues where the one before stopped, so
  // they must be cut in index order.
  for (std::int64_t i = 0; i < count; ++i) {
    TSplitPackage piece(PieceFile(i));
    piece.guid = guid;
    // Only the upper limit; CopyDataFrom lowers it for a short last piece.
    piece.size = pieceSize;
    piece.index = i;
    piece.total = count;
    piece.totalSize = totalSize;
    piece.CopyDataFrom(package);
    // The piece's temporary copy goes when the piece leaves scope at the end of the round, so
    // there is one such copy at a time.
    piece.SaveToFile();
    if (progress) {
      progress->Step(0);
      progress->ProcessMessages();
      progress->SetDetail("已经成功拆分" + std::to_string(i + 1) + "个包!");
    }
  }
  if (progress)
    progress->SetMessage("拆分数据包完成!");
}

// Needs count from Split or from the caller; with 0 it returns and leaves the target file as it
// is. A totalSize of 0 counts as unknown and switches the size checks off.
void TTotalPackage::Merge(lib::IProgress *progress) {
  if (count == 0)
    return;
  if (progress) {
    progress->SetMessage("正在合并数据包信息!");
    progress->SetRange(0, static_cast<int32_t>(count), 1, 0);
  }
  // Joined beside the target and renamed over it only when whole, so a
  // failed join never leaves a package that looks complete.
  const std::string partial = packageFile + ".part";
  try {
    std::int64_t written = 0;
    {
      // The inner block closes the stream before the file is renamed or deleted, which Windows
      // refuses for a file held open this way.
      rtl::TFileStream target(partial, rtl::fmCreate);
      for (std::int64_t i = 0; i < count; ++i) {
        const std::string path = PieceFile(i);
        TSplitPackage piece(path);
        piece.LoadFromFile();
        // The folder name alone proves nothing about the content, so each head must name this set,
        // its count and, when known, its total size.
        if (!gbk::SameText(piece.guid, guid) || piece.total != count ||
            (totalSize > 0 && piece.totalSize != totalSize))
          throw rtl::Exception("分包文件:" + fs::ShownPath(path) + "不属于该数据包!");
        if (piece.index != i)
          throw rtl::Exception("分包文件:" + fs::ShownPath(path) + "的序号不符!");
        // Checked before the copy: with 80 of 100 bytes written, a piece of 40 is refused without
        // growing the target.
        if (piece.size < 0 || (totalSize > 0 && written + piece.size > totalSize))
          throw rtl::Exception("分包文件:" + fs::ShownPath(path) + "的大小超出数据包!");
        piece.CopyDataTo(target);
        written += piece.size;
        if (progress) {
          progress->Step(0);
          progress->ProcessMessages();
          progress->SetDetail("已经成功合并" + std::to_string(i + 1) + "个包!");
        }
      }
    }
    // The check in the loop catches only too much; this one catches too little.
    if (totalSize > 0 && written != totalSize)
      throw rtl::Exception("合并后的数据包大小不符!");
    // The old package goes only now that the join has passed, so an earlier failure leaves it in
    // place.
    fs::DeleteFile(packageFile);
    if (!fs::RenameFile(partial, packageFile))
      throw rtl::Exception("移动数据包文件失败!");
  } catch (...) {
    fs::DeleteFile(partial);
    throw;
  }
  if (progress)
    progress->SetMessage("合并数据包完成!");
}

// --- Transfers ----------------------------------------------------------------

TFilePakagePorcess::TFilePakagePorcess(std::string guid, std::int64_t pieceSize,
                                       std::string packageFile, std::string baseFolder)
    : request_(std::make_unique<common::TStringMap>("\r\n", "=")), guid_(std::move(guid)),
      baseFolder_(std::move(baseFolder)), packageFile_(std::move(packageFile)),
      pieceSize_(pieceSize) {
  if (guid_.empty())
    guid_ = taskmodel::NewGuidText();
  // The GUID names a folder: anything else than the braced form is refused.
  if (!IsGuidText(guid_))
    throw rtl::Exception("数据包标记无效:" + guid_.substr(0, 64));
}

TFilePakagePorcess::~TFilePakagePorcess() = default;

// The set takes guid_ as it stands at the first call and keeps it, since its guid is const.
// Callers also use this to set count and totalSize before a transfer.
TTotalPackage &TFilePakagePorcess::GetTotal() {
  if (!total_)
    total_ = std::make_unique<TTotalPackage>(guid_, pieceSize_, packageFile_, baseFolder_);
  return *total_;
}

bool TFilePakagePorcess::Split(lib::IProgress *progress) {
  GetTotal().Split(progress);
  return true;
}

void TFilePakagePorcess::Merge(lib::IProgress *progress) {
  GetTotal().Merge(progress);
}

// A Sleep callback gets the whole PollMs in one call. Otherwise the wait is cut into slices of 20
// ms with messages handled between them, 25 slices for 500 ms.
void TFilePakagePorcess::Pause(lib::IProgress *progress) {
  if (Sleep) {
    Sleep(PollMs);
    return;
  }
  for (int waited = 0; waited < PollMs; waited += 20) {
    if (progress)
      progress->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Works in two phases: pieces are sent until the server lacks none, then the server is asked again
// and again until it has joined them. The piece files must exist already.
bool TFilePakagePorcess::UploadPieces(lib::IProgress *progress) {
  if (!OnSend)
    throw rtl::Exception("无法上传文件,没有定义上传url");
  auto &set = GetTotal();
  auto &request = *request_;
  if (progress) {
    progress->SetMessage("正在上传数据包......");
    progress->SetRange(0, static_cast<int32_t>(set.count), 1, 0);
  }
  // The server chooses what comes next and may name the same piece again, so the sends are counted
  // for each index.
  std::map<std::int64_t, int> sends;
  std::int64_t next = 0;
  std::string status, reply;
  while (next < set.count) {
    const std::string path = set.PieceFile(next);
    if (!fs::FileExists(path))
      throw rtl::Exception("包文件:" + fs::ShownPath(path) + "不存在");
    try {
      if (progress)
        progress->CheckCancel();
      // With a limit of 5 the sixth attempt throws, and the catch below turns that into a false
      // result.
      if (++sends[next] > MaxRetriesPerPiece)
        throw rtl::Exception("分包" + std::to_string(next) + "多次上传都没有成功!");
      request.Clear();
      request.SetValue("guid", guid_);
      request.SetValue("act", "upload");
      request.SetValue("total", std::to_string(set.count));
      request.SetValue("totalsize", std::to_string(set.totalSize));
      request.SetValue("index", std::to_string(next));
      OnSend(path, request, status, reply);
      if (!status.starts_with("OK"))
        throw rtl::Exception(PpStatusText(status));
      common::TStringMap answer("\r\n", "=");
      answer.ParseText(reply);
      const std::string replyGuid = answer.ValueOf("guid");
      if (replyGuid.empty())
        throw rtl::Exception("上传拆分文件后,无法获得拆分包的唯一标记!");
      // Later requests use the server's guid, while the piece folder keeps the guid the set was
      // built with.
      guid_ = replyGuid;
      const std::string lack = answer.ValueOf("lackpkgindexs");
      if (progress) {
        progress->SetPosition(static_cast<int32_t>(PpIntOr(answer, "success", 0)), 0);
        progress->SetDetail("成功上传一个分包,分包号:" + std::to_string(next));
        if (!lack.empty())
          progress->SetDetail("还未上传的分包号有:" + lack.substr(0, 20) + "......");
      }
      // The server's list decides the end, not the number of sends: after piece 0 only pieces it
      // still lacks are sent, so a resumed upload skips those it has.
      if (lack.empty()) {
        PpDetail(progress, "所有分包成功上传!");
        break;
      }
      // Of "3,7,9" only the 3 is used, as the next reply brings a fresh list. The index is checked
      // against the count because it becomes a file name.
      std::int64_t first = -1;
      if (!net::ParseInt64(net::TrimBlanks(lack.substr(0, lack.find(','))), first) || first < 0 ||
          first >= set.count)
        throw rtl::Exception("服务器要求的分包号超出范围:" + lack.substr(0, 20));
      next = first;
      if (progress)
        progress->ProcessMessages();
    } catch (const rtl::Exception &e) {
      // A cancel must reach the caller as an exception; other failures of this round become
      // lastError_ and false.
      if (lib::IsCancelException(e))
        throw;
      lastError_ = e.Message;
      PpDetail(progress, e.Message);
      return false;
    }
  }

  // Drops the piece fields, so the questions carry just guid, act and cancel.
  request.Clear();
  request.SetValue("guid", guid_);
  request.SetValue("act", "query");
  if (progress)
    progress->SetMessage("正在进行拆分包的合并......");
  std::int64_t lastStep = PpNowMs();
  std::string lastPos;
  bool cancelled = false;
  for (;;) {
    // Once set, the flag stays set, so later questions keep telling the server even if the
    // progress object no longer reports it.
    cancelled = cancelled || (progress && progress->IsCancelled());
    request.SetValue("cancel", cancelled ? "true" : "false");
    OnSend("", request, status, reply);
    if (!status.starts_with("OK"))
      throw rtl::Exception(PpStatusText(status));
    common::TStringMap answer("\r\n", "=");
    answer.ParseText(reply);
    if (!answer.ValueOf("guid").empty())
      guid_ = answer.ValueOf("guid");
    request.SetValue("guid", guid_);
    const std::string state = answer.ValueOf("status");
    if (progress) {
      const auto max = static_cast<int32_t>(PpIntOr(answer, "max", 0));
      const auto pos = static_cast<int32_t>(PpIntOr(answer, "pos", 0));
      if (max != progress->GetMax(0))
        progress->SetRange(0, max, 1, 0);
      if (pos != progress->GetPosition(0))
        progress->SetPosition(pos, 0);
      progress->SetDetail(answer.ValueOf("log"));
      progress->ProcessMessages();
    }
    // Tested before the cancel, so a set that was joined before the cancel took effect counts as a
    // success.
    if (state == "COMBINED")
      return true;
    // After a cancel the loop goes on only while the server says PROCESSING; any other answer, a
    // failure included, ends as a cancel.
    if (state == "CANCEL" || (cancelled && state != "PROCESSING"))
      throw lib::ECancelException();
    if (state == "EXCEPTION") {
      lastError_ = answer.ValueOf("log").empty() ? "拆分包合并失败!" : answer.ValueOf("log");
      PpDetail(progress, lastError_);
      return false;
    }
    // A changed position text is what counts as progress and restarts the clock; the default limit
    // of 600000 ms is ten minutes without a change.
    if (answer.ValueOf("pos") != lastPos) {
      lastPos = answer.ValueOf("pos");
      lastStep = PpNowMs();
    } else if (PpNowMs() - lastStep >= WaitLimitMs) {
      lastError_ = "等待服务器合并分包超时!";
      PpDetail(progress, lastError_);
      return false;
    }
    Pause(progress);
  }
}

// Needs the set's count from the caller; with 0 no piece is missing and it succeeds at once.
bool TFilePakagePorcess::DownloadPieces(lib::IProgress *progress) {
  if (!OnFetch)
    throw rtl::Exception("无法下载文件,没有定义下载url");
  auto &set = GetTotal();
  auto &request = *request_;
  if (progress) {
    progress->SetMessage("正在下载数据包......");
    progress->SetRange(0, static_cast<int32_t>(set.count), 1, 0);
  }
  std::int64_t lastStep = PpNowMs();
  std::string payload, status, reply;
  // The folder itself is the record of what is done: each round looks for the lowest gap again, so
  // pieces left from an earlier run are not fetched twice.
  for (std::string missing; !(missing = set.FirstMissingPiece()).empty();) {
    const bool cancelled = progress && progress->IsCancelled();
    const std::string temporary = common::NewTempFileName(".tmp");
    bool waiting = false;
    try {
      request.Clear();
      request.SetValue("guid", guid_);
      request.SetValue("lackpkgindexs", missing);
      request.SetValue("cancel", cancelled ? "true" : "false");
      payload.clear();
      OnFetch(request, payload, status, reply);
      // The request just made carried the cancel to the server, so its answer no longer matters.
      if (cancelled)
        throw lib::ECancelException();
      if (!status.starts_with("OK"))
        throw rtl::Exception(PpStatusText(status));
      common::TStringMap answer("\r\n", "=");
      answer.ParseText(reply);
      const std::string state = answer.ValueOf("status");
      // The state words are compared as the server spells them, so their spelling must not be
      // changed.
      if (state == "SPLITING") {
        waiting = true;
        if (progress)
          progress->Step(0);
        PpDetail(progress, "服务器正在进行大数据包拆分!");
      } else if (state != "SPLITED") {
        // An unknown state is itself shown as the reason.
        throw rtl::Exception(state.empty() ? std::string("下载分包失败!") : state);
      } else {
        {
          // The block closes the file before LoadFromFile opens it.
          rtl::TFileStream file(temporary, rtl::fmCreate);
          PpText(file, payload);
        }
        if (!fs::FileExists(temporary))
          throw rtl::Exception("没有成功下载数据包");
        const std::int64_t index = PpIntOr(answer, "index", -1);
        if (index == -1)
          throw rtl::Exception("无法获得分包的序号!");
        if (index < 0 || index >= set.count)
          throw rtl::Exception("分包的序号超出范围:" + std::to_string(index));
        TSplitPackage piece(temporary);
        piece.LoadFromFile();
        // The reply and the head must agree on the index, and the head must fit the set, because
        // Merge would otherwise fail only after the whole download.
        if (!gbk::SameText(piece.guid, set.guid) || piece.index != index ||
            piece.total != set.count || (set.pieceSize > 0 && piece.size > set.pieceSize) ||
            (set.totalSize > 0 && (piece.totalSize != set.totalSize || piece.size > set.totalSize)))
          throw rtl::Exception("下载的分包不属于该数据包!");
        // Existence in the folder means done, so the piece is copied there only after the checks
        // passed.
        if (!fs::CopyFile(temporary, set.PieceFile(index)))
          throw rtl::Exception("移动数据包文件失败!");
        fs::DeleteFile(temporary);
        lastStep = PpNowMs();
        if (progress)
          progress->Step(0);
        PpDetail(progress, "成功下载分包:" + std::to_string(index + 1));
      }
    } catch (const rtl::Exception &e) {
      fs::DeleteFile(temporary);
      if (lib::IsCancelException(e))
        throw;
      lastError_ = e.Message;
      PpDetail(progress, e.Message);
      return false;
    }
    fs::DeleteFile(temporary);
    // Only rounds in which the server was still splitting can time out, measured from the last
    // piece received or from the start.
    if (waiting && PpNowMs() - lastStep >= WaitLimitMs) {
      lastError_ = "等待服务器拆分数据包超时!";
      PpDetail(progress, lastError_);
      return false;
    }
    // After a received piece the next is asked for without a pause.
    if (waiting)
      Pause(progress);
  }
  if (progress)
    progress->SetMessage("数据包现在完成!");
  return true;
}

} // namespace exchange::transports
