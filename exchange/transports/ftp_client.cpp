/*
 * Runs FTP requests through one libcurl handle and presents them as a session with a current
 * folder. A request goes through Prepare, which resets the handle and sets the common options,
 * then adds its own options and ends in Perform, which sends the commands, collects the replies
 * and turns failures into exceptions. The current folder lives in cwd_ and is sent again ahead of
 * each request, so it survives a reconnect. Listings are fetched as raw text by ListRaw and split
 * into fields by ParseListLine.
 */
#include "exchange/transports/ftp_client.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "exchange/transports/mail_wire.h"
#include "platform/fs/path.h"
#include "platform/net/curl_library.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace exchange::transports {

namespace {

// Escapes every byte outside the unreserved URL characters, the slash included: "a b/c" becomes
// "a%20b%2Fc". The loop variable is unsigned so that bytes from 0x80 up give a table index of 0 to
// 15 after the shift.
std::string UrlEncoded(const std::string &bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Cuts the next blank-separated token off `rest`; leading blanks of the
// remainder go too.
std::string NextToken(std::string &rest) {
  // Without a blank, find gives npos, so the whole text becomes the token and the remainder is
  // empty.
  const std::size_t blank = rest.find(' ');
  std::string token = rest.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
  rest = rtl::TrimLeft(rest);
  return token;
}

struct ListSink {
  std::size_t limit = 0;
  std::string text;
  bool tooLong = false;
};

std::size_t WriteListing(char *data, std::size_t size, std::size_t count, void *user) {
  auto *sink = static_cast<ListSink *>(user);
  // Returning fewer bytes than were offered makes libcurl abort the transfer. tooLong lets ListRaw
  // tell this case from a network error.
  if (sink->text.size() + size * count > sink->limit) {
    sink->tooLong = true;
    return 0;
  }
  sink->text.append(data, size * count);
  return size * count;
}

// fwrite returns items, libcurl expects bytes; the two agree because libcurl passes a size of 1. A
// short write on a full disk thus aborts the download.
std::size_t WriteFile(char *data, std::size_t size, std::size_t count, void *user) {
  return std::fwrite(data, size, count, static_cast<std::FILE *>(user));
}

// A return of 0 at the end of the file tells libcurl that the upload is complete.
std::size_t ReadFile(char *data, std::size_t size, std::size_t count, void *user) {
  return std::fread(data, size, count, static_cast<std::FILE *>(user));
}

} // namespace

void CheckFtpArgument(const std::string &text) {
  // The length 3 is given so that the null character is part of the set. A line break inside an
  // argument would end the command early and send the rest as another command.
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw rtl::Exception("FTP命令参数中含有回车、换行或空字符，已拒绝发送。");
}

void TFTPDirectoryList::Clear() {
  Kinds.clear();
  Names.clear();
  Sizes.clear();
  Dates.clear();
}

// Owns the handle and the command list together. libcurl does not copy the list, so it has to live
// until the request is over.
struct TFTP::Curl {
  CURL *handle = nullptr;
  curl_slist *quote = nullptr;
  ~Curl() {
    if (quote)
      ::net::Curl().slist_free_all(quote);
    if (handle)
      ::net::Curl().easy_cleanup(handle);
  }
};

namespace {

std::size_t CollectReply(char *data, std::size_t size, std::size_t count, void *user) {
  auto *replies = static_cast<std::vector<std::string> *>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  // Lines past the first 1000 are dropped to bound memory but still reported as consumed, since a
  // smaller return value would abort the request.
  if (replies->size() < 1000)
    replies->push_back(line);
  return size * count;
}

} // namespace

TFTP::TFTP() : curl_(std::make_unique<Curl>()) {}

TFTP::~TFTP() = default;

// Takes a path that is already URL-encoded. easy_reset clears the options but keeps the open
// connection, so everything is set anew without logging in again. The old command list is freed
// here, so callers add their commands after this call.
void TFTP::Prepare(const std::string &path) {
  if (!curl_->handle)
    curl_->handle = ::net::Curl().easy_init();
  CURL *h = curl_->handle;
  ::net::Curl().easy_reset(h);
  ::net::Curl().slist_free_all(curl_->quote);
  curl_->quote = nullptr;
  replies_.clear();
  const std::string url = "ftp://" + Host + ":" + rtl::IntToStr(Port) + "/" + path;
  ::net::Curl().easy_setopt(h, CURLOPT_URL, url.c_str());
  ::net::Curl().easy_setopt(h, CURLOPT_USERNAME, User.c_str());
  ::net::Curl().easy_setopt(h, CURLOPT_PASSWORD, Password.c_str());
  SetTlsFirstBoundedOptions(h, TimeoutSeconds, CaFile);
  ::net::Curl().easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  ::net::Curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, CollectReply);
  ::net::Curl().easy_setopt(h, CURLOPT_HEADERDATA, &replies_);
}

void TFTP::WatchProgress() {
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_NOPROGRESS, 0L);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_XFERINFOFUNCTION, &TFTP::TransferProgress);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_XFERINFODATA, this);
  // -1 matches no real percentage, so the first report is passed on even when it is 0.
  lastPercent_ = -1;
}

void TFTP::Perform(const std::string &what) {
  CURL *h = curl_->handle;
  // Every request changes to the kept folder before its own commands.
  curl_slist *quote = nullptr;
  // With cwd_ "/a" and the commands "CWD b" and "PWD", the server receives "CWD /a", "CWD b",
  // "PWD". Relative names therefore resolve against the kept folder even on a new connection.
  if (!cwd_.empty())
    quote = ::net::Curl().slist_append(quote, ("CWD " + cwd_).c_str());
  for (curl_slist *c = curl_->quote; c; c = c->next)
    quote = ::net::Curl().slist_append(quote, c->data);
  ::net::Curl().slist_free_all(curl_->quote);
  // The rebuilt list is stored in curl_ so that the next Prepare or the destructor frees it.
  curl_->quote = quote;
  ::net::Curl().easy_setopt(h, CURLOPT_QUOTE, curl_->quote);
  pending_ = nullptr;
  const CURLcode code = ::net::Curl().easy_perform(h);
  // An exception from OnProgress was parked by TransferProgress, because it must not unwind
  // through libcurl's C code. It is raised again here, ahead of the abort error it caused.
  if (pending_) {
    Disconnect();
    std::rethrow_exception(std::exchange(pending_, nullptr));
  }
  lastReply_ = replies_.empty() ? std::string() : replies_.back();
  // Reply 234 accepts the switch to TLS. The flag then stays set until Connect starts a new login.
  for (const std::string &line : replies_)
    if (line.starts_with("234 "))
      secure_ = true;
  if (code == CURLE_OK) {
    connected_ = true;
    return;
  }
  // After these errors the connection is given up and the next request logs in afresh. Other
  // failures, such as a refused command, keep it open.
  if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
      code == CURLE_OPERATION_TIMEDOUT || code == CURLE_LOGIN_DENIED || code == CURLE_GOT_NOTHING ||
      code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_WEIRD_SERVER_REPLY)
    Disconnect();
  std::string reason = ::net::Curl().easy_strerror(code);
  // The server's own refusal says more than libcurl's general text, except after a timeout, when
  // the replies do not explain the failure.
  if (const std::string refusal = FailingReply(replies_);
      !refusal.empty() && code != CURLE_OPERATION_TIMEDOUT)
    reason = refusal;
  throw rtl::Exception(what + "失败：" + reason);
}

void TFTP::Commands(const std::vector<std::string> &commands) {
  // Prepare has to come first, since it empties the command list. NOBODY then limits the request
  // to the commands, with no transfer.
  Prepare("");
  for (const std::string &command : commands)
    curl_->quote = ::net::Curl().slist_append(curl_->quote, command.c_str());
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_NOBODY, 1L);
  Perform("FTP命令");
}

void TFTP::RememberPwd() {
  // Searches from the newest reply back, because libcurl sends a PWD of its own when it logs in
  // and that answer would name the login folder.
  for (auto it = replies_.rbegin(); it != replies_.rend(); ++it) {
    if (!it->starts_with("257"))
      continue;
    const std::size_t open = it->find('"');
    if (open == std::string::npos)
      break;
    std::string path;
    for (std::size_t i = open + 1; i < it->size(); ++i) {
      if ((*it)[i] != '"') {
        // A doubled quotation mark stands for one inside the name, so 257 "/a""b" yields /a"b; a
        // single one ends the path.
        path += (*it)[i];
      } else if (i + 1 < it->size() && (*it)[i + 1] == '"') {
        path += '"';
        ++i;
      } else {
        break;
      }
    }
    cwd_ = path;
    return;
  }
  throw rtl::Exception("FTP服务器没有给出当前目录：" + lastReply_);
}

void TFTP::Connect() {
  if (connected_)
    return;
  cwd_.clear();
  secure_ = false;
  Prepare("");
  curl_->quote = ::net::Curl().slist_append(curl_->quote, "PWD");
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_NOBODY, 1L);
  Perform("连接FTP服务器");
  RememberPwd();
  RootDir.clear();
  try {
    // Climbs until the folder stops changing: from "/home/u" the loop sees "/home", then "/", then
    // "/" again and ends. cwd_ is left at the highest folder reached, not at the login folder.
    for (;;) {
      const std::string current = GetCurrentDir();
      if (current == RootDir)
        break;
      RootDir = current;
      ChangeDirUp();
    }
  } catch (const rtl::Exception &) {
    // The search stops at the folder reached so far.
  }
  // A root of "/" becomes an empty string, so that a path beginning with a slash can be appended
  // to RootDir.
  if (!RootDir.empty() && RootDir.back() == '/')
    RootDir.pop_back();
}

void TFTP::Disconnect() {
  // Destroying the old Curl closes the connection; Prepare makes a new handle when the next
  // request needs one. cwd_ is left as it is.
  curl_.reset(new Curl);
  connected_ = false;
}

void TFTP::Quit() {
  if (!connected_)
    return;
  try {
    Commands({"QUIT"});
  } catch (const rtl::Exception &) {
    // The server may drop the line before it answers.
  }
  Disconnect();
}

std::string TFTP::GetCurrentDir() {
  Commands({"PWD"});
  RememberPwd();
  std::string dir = cwd_;
  // Drops a trailing slash but keeps a lone "/", which is not greater than "/".
  if (dir > "/" && dir.back() == '/')
    dir.pop_back();
  return dir;
}

void TFTP::ChangeDir(const std::string &path) {
  CheckFtpArgument(path);
  // PWD follows so that cwd_ holds the server's own full path even when the argument is relative.
  // If CWD fails, Perform raises and cwd_ keeps its old value.
  Commands({"CWD " + path, "PWD"});
  RememberPwd();
}

void TFTP::ChangeDirUp() {
  Commands({"CDUP", "PWD"});
  RememberPwd();
}

void TFTP::DeleteFile(const std::string &name) {
  CheckFtpArgument(name);
  Commands({"DELE " + name});
}

void TFTP::Download(const std::string &remoteName, const std::string &localFile, bool overwrite) {
  CheckFtpArgument(remoteName);
  namespace fs = std::filesystem;
  if (!overwrite && fs::exists(localFile))
    throw rtl::Exception("Destination file already exists.");
  // Written beside the target and moved over it once complete, so a broken
  // transfer leaves what was there.
  const std::string part = localFile + ".part";
  std::FILE *out = std::fopen(part.c_str(), "wb");
  if (!out)
    throw rtl::Exception("不能创建文件：" + ::fs::ShownPath(localFile));
  Prepare(UrlEncoded(remoteName));
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_WRITEFUNCTION, WriteFile);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_WRITEDATA, out);
  WatchProgress();
  try {
    Perform("下载文件" + remoteName);
  } catch (...) {
    // The file is closed before it is removed, since Windows does not delete an open file.
    std::fclose(out);
    fs::remove(part);
    throw;
  }
  // fclose flushes the last buffered bytes and can fail on a full disk, so its result decides
  // whether the target may be replaced.
  const bool written = std::fclose(out) == 0;
  std::error_code error;
  if (written)
    fs::rename(part, localFile, error);
  if (!written || error) {
    fs::remove(part, error);
    throw rtl::Exception("不能写入文件：" + ::fs::ShownPath(localFile));
  }
}

void TFTP::Upload(const std::string &localFile, const std::string &remoteName, bool append) {
  CheckFtpArgument(remoteName);
  if (remoteName.empty())
    throw rtl::Exception("上传文件必须给出服务器上的文件名。");
  std::FILE *in = std::fopen(localFile.c_str(), "rb");
  if (!in)
    throw rtl::Exception("不能打开文件：" + ::fs::ShownPath(localFile));
  std::error_code error;
  const auto size = std::filesystem::file_size(localFile, error);
  Prepare(UrlEncoded(remoteName));
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_UPLOAD, 1L);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_APPEND, append ? 1L : 0L);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_READFUNCTION, ReadFile);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_READDATA, in);
  // If the size cannot be determined it is left unset, and the upload runs to the end of the file.
  if (!error)
    ::net::Curl().easy_setopt(curl_->handle, CURLOPT_INFILESIZE_LARGE,
                              static_cast<curl_off_t>(size));
  WatchProgress();
  try {
    Perform("上传文件" + remoteName);
  } catch (...) {
    std::fclose(in);
    throw;
  }
  std::fclose(in);
}

int TFTP::TransferProgress(void *user, std::int64_t dlTotal, std::int64_t dlNow,
                           std::int64_t ulTotal, std::int64_t ulNow) {
  auto *ftp = static_cast<TFTP *>(user);
  if (!ftp->OnProgress)
    return 0;
  // A known upload total marks the transfer as an upload; otherwise the download counters are
  // used.
  const std::int64_t total = ulTotal > 0 ? ulTotal : dlTotal;
  const std::int64_t now = ulTotal > 0 ? ulNow : dlNow;
  // Rounds to the nearest percent: 2 of 3 bytes gives (200 + 1) / 3 = 67. An unknown total counts
  // as 0.
  const int percent = total <= 0 ? 0 : static_cast<int>((now * 100 + total / 2) / total);
  if (percent != ftp->lastPercent_) {
    ftp->lastPercent_ = percent;
    try {
      ftp->OnProgress(*ftp, percent);
    } catch (...) {
      ftp->pending_ = std::current_exception();
      // A nonzero return makes libcurl stop the transfer; Perform then raises the stored
      // exception.
      return 1;
    }
  }
  return 0;
}

// Appends to the caller's lines without clearing them. The URL ends in a slash, which makes
// libcurl list the folder.
void TFTP::ListRaw(std::vector<std::string> &lines) {
  ListSink sink;
  sink.limit = MaxListingBytes;
  Prepare("");
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_WRITEFUNCTION, WriteListing);
  ::net::Curl().easy_setopt(curl_->handle, CURLOPT_WRITEDATA, &sink);
  try {
    Perform("列目录");
  } catch (const rtl::Exception &) {
    if (sink.tooLong)
      throw rtl::Exception("FTP服务器的目录列表过长，已拒绝。");
    throw;
  }
  std::size_t start = 0;
  // Accepts LF and CR LF endings, skips empty lines and keeps a last line that has no line break.
  while (start < sink.text.size()) {
    std::size_t end = sink.text.find('\n', start);
    if (end == std::string::npos)
      end = sink.text.size();
    std::string line = sink.text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      lines.push_back(std::move(line));
    start = end + 1;
  }
}

void TFTP::ListDir() {
  std::vector<std::string> lines;
  ListRaw(lines);
  // Cleared only after the listing has arrived, so a failed request leaves the previous one in
  // place. The four lists grow together, and one index describes one entry in all of them.
  DirList.Clear();
  for (const std::string &line : lines) {
    const TFtpListEntry e = ParseListLine(line);
    if (e.Name == "." || e.Name == "..")
      continue;
    DirList.Kinds.push_back(e.Kind);
    DirList.Names.push_back(e.Name);
    DirList.Sizes.push_back(rtl::IntToStr(e.Size));
    DirList.Dates.push_back(e.Date);
  }
}

void TFTP::Walk(bool recursive, const TFtpWalkCallback &callback) {
  std::vector<std::string> lines;
  // The whole listing is read before the first callback, because the subfolder requests below
  // reuse the same handle.
  ListRaw(lines);
  for (const std::string &line : lines) {
    const TFtpListEntry e = ParseListLine(line);
    if (e.Name == "." || e.Name == "..")
      continue;
    TFtpFile file{e.Name, e.Kind, e.Size, e.Date, cwd_, IsFolderKind(e.Kind)};
    if (callback)
      callback(*this, file);
    // The callback sees a folder before its contents. CDUP then brings cwd_ back for the remaining
    // entries.
    if (recursive && file.IsFolder) {
      ChangeDir(e.Name);
      Walk(true, callback);
      ChangeDirUp();
    }
  }
}

bool TFTP::FileExists(const std::string &folder, const std::string &name) {
  const std::string wanted = name.starts_with('/') ? name.substr(1) : name;
  // Putting cwd_ back needs no command to the server, since Perform sends the kept folder ahead of
  // the next request.
  const std::string saved = cwd_;
  std::vector<std::string> lines;
  try {
    ChangeDir(folder);
    DirList.Clear();
    ListRaw(lines);
  } catch (...) {
    cwd_ = saved;
    throw;
  }
  cwd_ = saved;
  for (const std::string &line : lines) {
    std::string found = ParseListLine(line).Name;
    if (found == "." || found == "..")
      continue;
    if (found.starts_with('/'))
      found.erase(0, 1);
    // Names are compared without regard to case and after dropping one leading slash on either
    // side.
    if (rtl::LowerCase(found) == rtl::LowerCase(wanted))
      return true;
  }
  return false;
}

double TFTP::GetFileTime(const std::string &name) {
  if (name.empty())
    return 0;
  CheckFtpArgument(name);
  // "*" lets the server refuse MDTM without failing the request.
  Commands({"*MDTM " + name});
  // A refused MDTM leaves an error reply as the last one, and the parser turns that into 0.
  return ParseMdtmReply(lastReply_);
}

double TFTP::ParseMdtmReply(const std::string &reply) {
  // Only a success reply carries a time.
  std::string text = rtl::Trim(reply);
  if (!text.starts_with("213 "))
    return 0;
  text.erase(0, 4);
  // Expects exactly year to second: "20240131120500" is 31 January 2024, 12:05:00. Fractions of a
  // second make the text longer and give 0. The digits are used as sent, without a time zone
  // conversion.
  if (text.size() != 14)
    return 0;
  const auto part = [&](std::size_t at, std::size_t width, int def) {
    int value = 0;
    return rtl::TryStrToInt(text.substr(at, width), value) ? value : def;
  };
  return rtl::EncodeDate(part(0, 4, 1900), part(4, 2, 1), part(6, 2, 1)) +
         rtl::EncodeTime(part(8, 2, 0), part(10, 2, 0), part(12, 2, 0), 0);
}

bool TFTP::IsFolderKind(const std::string &kind) {
  return kind.starts_with('d') || kind == "<DIR>";
}

TFtpListEntry TFTP::ParseListLine(const std::string &line) {
  TFtpListEntry e;
  std::string rest = rtl::Trim(line);
  if (rest.empty())
    return e;
  // Unix layout: "drwxr-xr-x 2 ftp ftp 4096 Jan 05 12:30 my dir" gives the kind, skips three
  // fields, then reads size 4096 and the date "Jan 05 12:30". What is left, blanks included, is
  // the name "my dir".
  if (rest[0] == 'd' || rest[0] == '-') {
    e.Kind = NextToken(rest);
    for (int i = 0; i < 3; ++i)
      NextToken(rest);
    std::int64_t size = 0;
    e.Size = rtl::TryStrToInt64(NextToken(rest), size) ? size : 0;
    std::string date = NextToken(rest);
    date += " " + NextToken(rest);
    date += " " + NextToken(rest);
    e.Date = date;
    e.Name = rest;
    return e;
  }
  // DOS layout: "01-05-24 12:30PM <DIR> docs" gives a date that keeps its trailing blank, the kind
  // "<DIR>" and the name "docs". For a file the third field is the size, and the kind stays empty.
  e.Date = NextToken(rest) + " ";
  e.Date += NextToken(rest) + " ";
  const std::string third = NextToken(rest);
  std::int64_t size = 0;
  if (third.starts_with('<'))
    e.Kind = third;
  else
    e.Size = rtl::TryStrToInt64(third, size) ? size : 0;
  e.Name = rest;
  return e;
}

} // namespace exchange::transports
