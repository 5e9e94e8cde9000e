// Package pieces: a data package cut into numbered piece files below a
// folder named after the piece set's GUID, joined back in index order, and
// the two transfer loops that send the pieces the server lacks and fetch the
// pieces the client lacks. The loops reach the server through callbacks.
//
// Piece file: "<head>", name=value lines guid, index, size, total,
// totalSize, "</head>", "<data>", size bytes, two empty lines, "<data>".
// Sizes are 64-bit; a piece is joined only when its head names the set, its
// own index, the set's count and total size.
//
// Every wait is bounded: the loops give up with a message after WaitLimitMs
// without progress, and pause PollMs between questions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace rtl {
class TStream;
}

namespace exchange::transports {

// Whether the text is a GUID in the 38-character form with braces.
bool IsGuidText(const std::string &text);

class TSplitPackage {
public:
  explicit TSplitPackage(std::string path);
  ~TSplitPackage();

  // Reads the head and finds the data block; raises "无法载入数据包:" + path
  // for a missing, empty or short file.
  void LoadFromFile();
  void SaveToFile();
  void ReadHead();
  void WriteHead();
  // Copies up to `size` bytes from the stream's position; size becomes the
  // count copied.
  void CopyDataFrom(rtl::TStream &stream);
  void CopyDataTo(rtl::TStream &stream);

  std::string guid;
  std::int64_t size = 0, index = 0, total = 0, totalSize = 0;
  common::TStringMap &Head() { return *head_; }

private:
  std::string path_;
  std::unique_ptr<common::TStringMap> head_;
  std::string dataFile_;         // a temporary file holding the data to write
  std::int64_t dataOffset_ = -1; // where a loaded piece's data begins
};

class TTotalPackage {
public:
  TTotalPackage(std::string guid, std::int64_t pieceSize, std::string packageFile,
                std::string baseFolder);

  std::string Folder() const;
  std::string ForceFolder() const;
  std::string PieceFile(std::int64_t index) const;
  bool PieceExists(std::int64_t index) const;
  // The lowest missing index as text; empty when all exist.
  std::string FirstMissingPiece() const;
  void DeleteFolder() const;
  void Split(lib::IProgress *progress);
  void Merge(lib::IProgress *progress);

  const std::string guid;
  std::int64_t count = 0;
  std::int64_t totalSize = 0;
  const std::string baseFolder;
  const std::string packageFile;
  const std::int64_t pieceSize;
};

class TFilePakagePorcess {
public:
  // status and reply out; the piece file is empty for a question.
  using TSendCallback =
      std::function<void(const std::string &pieceFile, common::TStringMap &request,
                         std::string &status, std::string &reply)>;
  using TFetchCallback = std::function<void(common::TStringMap &request, std::string &payload,
                                            std::string &status, std::string &reply)>;

  // An empty guid makes a new one; the guid must have the braced form.
  TFilePakagePorcess(std::string guid, std::int64_t pieceSize, std::string packageFile,
                     std::string baseFolder);
  ~TFilePakagePorcess();

  TTotalPackage &GetTotal();
  bool Split(lib::IProgress *progress);
  void Merge(lib::IProgress *progress);
  // True when the server reports the set joined; false when a request or
  // the join failed (the reason is in the progress detail and LastError).
  // A cancel raises the cancel exception after the server was told.
  bool UploadPieces(lib::IProgress *progress);
  // True when every piece is present; false when a request failed.
  bool DownloadPieces(lib::IProgress *progress);

  const std::string &Guid() const { return guid_; }
  const std::string &LastError() const { return lastError_; }
  common::TStringMap &RequestMap() { return *request_; }

  TSendCallback OnSend;
  TFetchCallback OnFetch;
  int PollMs = 500;
  // The longest time the server may keep the loop without a step forward.
  int WaitLimitMs = 600000;
  // How often one piece may be asked for or sent again.
  int MaxRetriesPerPiece = 5;
  // Lets the loops sleep without freezing a window (tests use a no-op).
  std::function<void(int ms)> Sleep;

private:
  void Pause(lib::IProgress *progress);

  std::unique_ptr<common::TStringMap> request_;
  std::unique_ptr<TTotalPackage> total_;
  std::string guid_;
  std::string baseFolder_, packageFile_;
  std::int64_t pieceSize_;
  std::string lastError_;
};

} // namespace exchange::transports
