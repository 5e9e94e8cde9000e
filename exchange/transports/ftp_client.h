// FTP client the data and task wizards use to list, walk, send, fetch and
// delete packages on a server. It runs on libcurl over one kept connection
// and asks for TLS (explicit FTPS) first, falling back to plain FTP only when
// the server does not offer it; certificates are verified.
//
// The server's current folder is kept here, not on the wire: every request
// changes to it first, so a request that failed half-way never leaves the
// connection somewhere else. Names go to the server as their bytes (GBK or
// UTF-8, as the server stores them); a name with CR, LF or NUL is refused
// before anything is sent, so a listing line cannot smuggle in a command.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exchange::transports {

// One parsed listing line.
struct TFtpListEntry {
  std::string Kind; // "drwxr-xr-x", "<DIR>" or empty
  std::string Date; // the line's date text
  std::int64_t Size = 0;
  std::string Name;
};

// Four parallel lists, one entry per listing line ("." and ".." left out).
struct TFTPDirectoryList {
  std::vector<std::string> Kinds, Names, Sizes, Dates;
  void Clear();
  std::size_t Count() const { return Names.size(); }
};

// The record handed to the walk callback.
struct TFtpFile {
  std::string Name, Attr;
  std::int64_t Size = 0;
  std::string Date, Folder;
  bool IsFolder = false;
};

class TFTP;
using TFtpWalkCallback = std::function<void(TFTP &, const TFtpFile &)>;

class TFTP {
public:
  TFTP();
  ~TFTP();
  TFTP(const TFTP &) = delete;
  TFTP &operator=(const TFTP &) = delete;

  std::string Host;
  int Port = 21;
  std::string User, Password;
  // Receives the percent of a running transfer, each value once.
  std::function<void(TFTP &, int)> OnProgress;
  // Seconds for connecting and for a stalled transfer; a dead server ends
  // with an error within them.
  long TimeoutSeconds = 20;
  // Certificates of the authorities this connection trusts besides the
  // system's (a PEM file), for a server with its own authority.
  std::string CaFile;
  // A longer listing is refused rather than kept.
  std::size_t MaxListingBytes = 64u << 20;
  TFTPDirectoryList DirList;
  // The top folder CDUP reaches, without a trailing "/" ("" for "/").
  std::string RootDir;

  void Connect();
  bool Connected() const { return connected_; }
  void Disconnect();
  void Quit();
  std::string GetCurrentDir();
  void ChangeDir(const std::string &path);
  void ChangeDirUp();
  void DeleteFile(const std::string &name);
  void Download(const std::string &remoteName, const std::string &localFile, bool overwrite);
  void Upload(const std::string &localFile, const std::string &remoteName, bool append);
  void ListRaw(std::vector<std::string> &lines);
  void ListDir();
  void Walk(bool recursive, const TFtpWalkCallback &callback);
  bool FileExists(const std::string &folder, const std::string &name);
  // The MDTM time as a day count from 1899-12-30 (0 when not given).
  double GetFileTime(const std::string &name);
  // Whether TLS protects the control connection.
  bool Secure() const { return secure_; }
  // The text of the server's last reply.
  const std::string &LastReply() const { return lastReply_; }

  static bool IsFolderKind(const std::string &kind);
  static TFtpListEntry ParseListLine(const std::string &line);
  // The MDTM reply text as a day count (0 when it is not "213 " + 14 digits).
  static double ParseMdtmReply(const std::string &reply);

private:
  struct Curl;
  // Runs commands after changing to the kept folder.
  void Commands(const std::vector<std::string> &commands);
  void Perform(const std::string &what);
  void Prepare(const std::string &path);
  std::string ReplyOf(int code) const;
  void RememberPwd();
  void WatchProgress();
  static int TransferProgress(void *user, std::int64_t dlTotal, std::int64_t dlNow,
                              std::int64_t ulTotal, std::int64_t ulNow);

  std::unique_ptr<Curl> curl_;
  bool connected_ = false;
  bool secure_ = false;
  std::string cwd_;
  std::string lastReply_;
  std::vector<std::string> replies_;
  // An exception of OnProgress, carried past libcurl and raised after it.
  std::exception_ptr pending_;
  int lastPercent_ = -1;
};

// Refuses an FTP argument holding CR, LF or NUL.
void CheckFtpArgument(const std::string &text);

} // namespace exchange::transports
