// Upload and download of data packages through the collection server's
// ".do" pages: a check of the login, the package whole or in pieces, and a
// bounded wait while the server files (or packs) it. Servers without those
// pages get the older single requests of the server client.
//
// A piece upload that fails leaves its pieces and "info.txt" (the resume
// file) in the piece folder; the login password of a resume is kept in the
// secret store, never in that file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace exchange::net {
class TRpServer;
}
namespace rtl {
class TStringList;
}

namespace exchange::transports {

class TFilePakagePorcess;

std::string GetDataPkgTempDir();
std::string GetPackageInfoFile(const std::string &folder);
// The full paths of the piece folders below GetDataPkgTempDir.
void ListDataPkgTempFolders(rtl::TStringList &list);
// Whether the server takes the ".do" pages; a refusal of the login raises
// its message (the wizards ask before each period).
bool ServerSupportsNewUpload(net::TRpServer &server, const std::string &taskId,
                             const common::TStringMap &fields);
bool ServerSupportsNewDownload(net::TRpServer &server, const std::string &taskId,
                               const common::TStringMap &fields);
// Reads a resume file; a password still found in it is moved to the secret
// store and the file rewritten without it. The map then holds
// "server.loginpassword" from the store.
void LoadResumeInfo(const std::string &folder, common::TStringMap &map);

class TNewUploadData {
public:
  TNewUploadData(net::TRpServer &server, const common::TStringMap &fields, std::string dataSetName,
                 std::string baseFolder, std::string packageFile, std::string taskId);
  ~TNewUploadData();

  bool CheckUser();
  bool Submit(lib::IProgress *progress);
  bool ContinueUpload(const std::string &pieceSetGuid, lib::IProgress *progress);
  bool WaitForResult(lib::IProgress *progress);
  void SaveResumeInfo(TFilePakagePorcess &transfer);

  std::int64_t PieceSize() const { return pieceSize_; }
  const std::string &PieceSetGuid() const { return pieceSetGuid_; }
  const std::string &SubmitTime() const { return submitTime_; }
  common::TStringMap &RequestMap() { return *request_; }
  // Pause between questions and the longest wait without progress.
  int PollMs = 500;
  int WaitLimitMs = 600000;

private:
  void AddCommonFields(common::TStringMap &map) const;
  void Upload(lib::IProgress *progress, bool pieces);
  bool RunPieces(TFilePakagePorcess &transfer, lib::IProgress *progress);
  void Pause(lib::IProgress *progress) const;

  std::unique_ptr<common::TStringMap> request_;
  std::unique_ptr<common::TStringMap> check_;
  std::int64_t pieceSize_ = 5242880;
  net::TRpServer &server_;
  std::string taskId_, dataSetName_;
  std::string pieceSetGuid_, progressGuid_;
  std::string packageFile_, baseFolder_;
  std::string submitTime_;
};

class TNewDownloadData {
public:
  TNewDownloadData(net::TRpServer &server, const common::TStringMap &fields,
                   std::string dataSetName, std::string baseFolder, std::string targetFile,
                   std::string taskId);
  ~TNewDownloadData();

  bool CheckUser();
  // The package lands in the target file only when it is whole; every
  // failure and a cancel raise.
  void Download(lib::IProgress *progress);
  bool WaitForPackage(lib::IProgress *progress);

  int PollMs = 500;
  int WaitLimitMs = 600000;
  // Tests shorten the waits of the piece transfer through this.
  int PieceWaitLimitMs = 600000;

private:
  void Pause(lib::IProgress *progress) const;
  void WriteTarget(const std::string &payload);

  std::unique_ptr<common::TStringMap> request_;
  std::unique_ptr<common::TStringMap> check_;
  std::int64_t pieceSize_ = 5242880;
  net::TRpServer &server_;
  std::string taskId_, dataSetName_;
  std::string packageGuid_, progressGuid_;
  std::string targetFile_, baseFolder_;
  std::unique_ptr<TFilePakagePorcess> transfer_;
};

} // namespace exchange::transports
