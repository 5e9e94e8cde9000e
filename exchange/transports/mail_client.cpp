/*
 * Sends mail over SMTP and reads a mailbox over POP3, both through libcurl. Each client owns one
 * handle, created on first use, and funnels its network steps through a single method (Perform or
 * Request) that resets the options, sets them anew and runs the transfer. The outcome is left in
 * failed_ and lastReply_, which hold the state of the latest step only. Quit replaces the handle,
 * so the next step starts on a new connection.
 */
#include "exchange/transports/mail_client.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "exchange/transports/mail_wire.h"
#include "platform/fs/path.h"
#include "platform/net/curl_library.h"
#include "platform/rtl/text_case.h"

namespace exchange::transports {

namespace {

// Must report every byte as taken, even for a line it drops, because libcurl aborts the transfer
// on a smaller number.
std::size_t KeepLastReply(char *data, std::size_t size, std::size_t count, void *user) {
  auto *last = static_cast<std::string *>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  // The goodbye after a refusal would hide why the request failed.
  if (!line.empty() && !(IsClosingReply(line) && IsRefusingReply(*last)))
    *last = line.substr(0, 1000);
  return size * count;
}

// Options every mail request shares: TLS first, bounded waits, the server's
// replies collected.
void CommonOptions(CURL *h, long timeout, const std::string &caFile, std::string *lastReply) {
  SetTlsFirstBoundedOptions(h, timeout, caFile);
  ::net::Curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, KeepLastReply);
  ::net::Curl().easy_setopt(h, CURLOPT_HEADERDATA, lastReply);
}

// The reply to show for a failed step: the server's refusal when it
// refused, else what went wrong on the line (an earlier reply that agreed is
// no reason).
std::string FailureText(CURLcode code, const std::string &reply) {
  // After a timeout or a failed connection the kept reply does not explain the failure, so
  // libcurl's own text is used whatever the reply says.
  if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_COULDNT_CONNECT ||
      FailingReply({reply}).empty())
    return ::net::Curl().easy_strerror(code);
  return reply;
}

// Read position in a message being uploaded; the text is borrowed and must outlive the transfer.
struct Source {
  const std::string *text;
  std::size_t at = 0;
};

// Hands out the next piece, at most one buffer full. With a 1000-byte buffer a 2500-byte message
// goes out as 1000, 1000 and 500, and the 0 after that tells libcurl the message is complete.
std::size_t ReadSource(char *data, std::size_t size, std::size_t count, void *user) {
  auto *src = static_cast<Source *>(user);
  const std::size_t n = std::min(size * count, src->text->size() - src->at);
  std::copy_n(src->text->data() + src->at, n, data);
  src->at += n;
  return n;
}

struct Sink {
  std::string *text;
  std::size_t limit;
};

// Checks the limit before appending, so the text never grows past it: with a limit of 100 and 90
// bytes held, 10 more fit and 11 are refused. Returning 0 for a non-empty piece makes libcurl stop
// with CURLE_WRITE_ERROR, which Request reports as an oversized mail.
std::size_t WriteSink(char *data, std::size_t size, std::size_t count, void *user) {
  auto *sink = static_cast<Sink *>(user);
  if (sink->text->size() + size * count > sink->limit)
    return 0;
  sink->text->append(data, size * count);
  return size * count;
}

} // namespace

// Blank parts are dropped, so "a, ,b," gives a and b; order and duplicates are kept.
std::vector<std::string> SplitAddresses(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    part = rtl::Trim(part);
    if (!part.empty())
      out.push_back(part);
  }
  return out;
}

struct TSMTP::Curl {
  CURL *handle = nullptr;
  ~Curl() {
    if (handle)
      ::net::Curl().easy_cleanup(handle);
  }
};

// The holder always exists, even while its handle is null, because Perform reads curl_->handle
// without a check.
TSMTP::TSMTP() : curl_(std::make_unique<Curl>()) {}
TSMTP::~TSMTP() = default;

// With connectOnly the server is reached and, if NeedAuth is set, logged in to, but nothing is
// sent; message may then be null. Otherwise message is required and has to live until the call
// returns.
bool TSMTP::Perform(bool connectOnly, const std::string *message,
                    const std::vector<std::string> &recipients) {
  if (!curl_->handle)
    curl_->handle = ::net::Curl().easy_init();
  CURL *h = curl_->handle;
  ::net::Curl().easy_reset(h);
  lastReply_.clear();
  const std::string url = "smtp://" + Host + ":" + std::to_string(Port);
  ::net::Curl().easy_setopt(h, CURLOPT_URL, url.c_str());
  CommonOptions(h, TimeoutSeconds, CaFile, &lastReply_);
  if (NeedAuth) {
    ::net::Curl().easy_setopt(h, CURLOPT_USERNAME, UserId.c_str());
    ::net::Curl().easy_setopt(h, CURLOPT_PASSWORD, Password.c_str());
  }
  // libcurl stores just the pointer to this list, so it is freed after the transfer and not
  // before. It stays null when connecting only, which the free call accepts.
  curl_slist *rcpt = nullptr;
  Source source{message};
  const std::string from = "<" + From + ">";
  if (connectOnly) {
    ::net::Curl().easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  } else {
    ::net::Curl().easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    for (const std::string &r : recipients)
      rcpt = ::net::Curl().slist_append(rcpt, ("<" + r + ">").c_str());
    ::net::Curl().easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    ::net::Curl().easy_setopt(h, CURLOPT_UPLOAD, 1L);
    ::net::Curl().easy_setopt(h, CURLOPT_READFUNCTION, ReadSource);
    ::net::Curl().easy_setopt(h, CURLOPT_READDATA, &source);
    ::net::Curl().easy_setopt(h, CURLOPT_INFILESIZE_LARGE,
                              static_cast<curl_off_t>(message->size()));
    ::net::Curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    ::net::Curl().easy_setopt(h, CURLOPT_XFERINFODATA, this);
    ::net::Curl().easy_setopt(
        h, CURLOPT_XFERINFOFUNCTION,
        +[](void *user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now) -> int {
          auto *smtp = static_cast<TSMTP *>(user);
          // The total is 0 until the upload size is known, and the division needs it. 512 of 2048
          // bytes reports 25.
          if (smtp->OnProgress && total > 0) {
            try {
              smtp->OnProgress(static_cast<int>(now * 100 / total));
            } catch (...) {
              // An exception must not unwind through libcurl's C code, so it is parked here;
              // returning 1 aborts the transfer and Perform raises it again afterwards.
              smtp->pending_ = std::current_exception();
              return 1;
            }
          }
          return 0;
        });
  }
  pending_ = nullptr;
  const CURLcode code = ::net::Curl().easy_perform(h);
  ::net::Curl().slist_free_all(rcpt);
  if (pending_) {
    Quit();
    std::rethrow_exception(std::exchange(pending_, nullptr));
  }
  failed_ = code != CURLE_OK;
  if (failed_) {
    lastReply_ = FailureText(code, lastReply_);
    // The next step must not build on a connection in an unknown state, so it gets a new handle.
    curl_.reset(new Curl);
  }
  return !failed_;
}

void TSMTP::Connect() {
  connected_ = Perform(true, nullptr, {});
}

// Connect has already logged in when NeedAuth is set, since Perform passes the credentials either
// way; this repeats the check, and without NeedAuth it leaves connected_ as it was.
void TSMTP::Login() {
  if (NeedAuth)
    connected_ = Perform(true, nullptr, {});
}

void TSMTP::AddAttachment(const std::string &path, const std::string &name) {
  Attachments.emplace_back(path, name);
}

// The message is built completely in memory before the server is contacted, so an attachment that
// cannot be opened fails the call with nothing sent.
bool TSMTP::Send() {
  TMailMessage m;
  m.From = From;
  const std::vector<std::string> all = SplitAddresses(Recipients);
  if (!all.empty())
    m.To.push_back(all.front());
  // For "a,b,c" the message gets a as To and b and c as BCC, while Perform receives all three as
  // envelope recipients. The offset 0 keeps the range valid for an empty list.
  m.BCC.assign(all.begin() + (all.empty() ? 0 : 1), all.end());
  m.Subject = Subject;
  m.Text = Body;
  for (const auto &[path, name] : Attachments) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      failed_ = true;
      lastReply_ = "不能打开文件：" + fs::ShownPath(path);
      return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    m.Attachments.push_back({name, bytes.str()});
  }
  const std::string text = BuildMailMessage(m);
  return Perform(false, &text, all);
}

void TSMTP::Quit() {
  curl_.reset(new Curl);
  connected_ = false;
}

struct TPop3::Curl {
  CURL *handle = nullptr;
  ~Curl() {
    if (handle)
      ::net::Curl().easy_cleanup(handle);
  }
};

TPop3::TPop3() : curl_(std::make_unique<Curl>()) {}
TPop3::~TPop3() = default;

// The arguments select the POP3 command: an empty path with body lists the mailbox, path "3" with
// body fetches message 3, and command "DELE" with path "3" and no body sends "DELE 3". With path
// and command empty and no body it just connects.
bool TPop3::Request(const std::string &path, const std::string &command, bool body,
                    std::string *out) {
  if (!curl_->handle)
    curl_->handle = ::net::Curl().easy_init();
  CURL *h = curl_->handle;
  ::net::Curl().easy_reset(h);
  lastReply_.clear();
  const std::string url = "pop3://" + Host + ":" + Port + "/" + path;
  ::net::Curl().easy_setopt(h, CURLOPT_URL, url.c_str());
  CommonOptions(h, TimeoutSeconds, CaFile, &lastReply_);
  if (!User.empty()) {
    ::net::Curl().easy_setopt(h, CURLOPT_USERNAME, User.c_str());
    ::net::Curl().easy_setopt(h, CURLOPT_PASSWORD, Password.c_str());
  }
  if (!command.empty())
    ::net::Curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, command.c_str());
  std::string ignored;
  // A caller that passes no out still needs a target for the bytes, and the size limit applies
  // there too.
  Sink sink{out ? out : &ignored, MaxMessageBytes};
  if (!body && path.empty() && command.empty())
    ::net::Curl().easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  else if (!body)
    ::net::Curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
  ::net::Curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteSink);
  ::net::Curl().easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  ::net::Curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  ::net::Curl().easy_setopt(h, CURLOPT_XFERINFODATA, this);
  ::net::Curl().easy_setopt(
      h, CURLOPT_XFERINFOFUNCTION,
      +[](void *user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) -> int {
        auto *pop = static_cast<TPop3 *>(user);
        if (pop->OnProgress && now > 0)
          pop->OnProgress(now);
        return 0;
      });
  pending_ = nullptr;
  const CURLcode code = ::net::Curl().easy_perform(h);
  if (pending_) {
    Quit();
    std::rethrow_exception(std::exchange(pending_, nullptr));
  }
  failed_ = code != CURLE_OK;
  if (failed_) {
    lastReply_ = code == CURLE_WRITE_ERROR ? "邮件过大，没有接收。" : FailureText(code, lastReply_);
    // A refusal starting with "-ERR", a missing message or an oversized one keeps the handle;
    // other failures drop it and clear connected_. The test reads the text assigned just above, so
    // the order matters.
    if (code != CURLE_WRITE_ERROR && code != CURLE_REMOTE_FILE_NOT_FOUND &&
        !lastReply_.starts_with("-ERR"))
      Quit();
  }
  return !failed_;
}

// Tests whether the server answers, without logging in: Request passes no credentials while User
// is empty. The handle is then discarded so that Login opens its own connection with them.
void TPop3::Connect() {
  const std::string user = User;
  User.clear();
  connected_ = Request("", "", false, nullptr);
  User = user;
  curl_.reset(new Curl);
}

// Listing the mailbox forces the login, and Stat returns nothing, so the result is taken from
// failed_.
void TPop3::Login() {
  Stat();
  connected_ = !failed_;
}

// The listing has one line per message, so "1 1200" and "2 340" give a count of 2. When the
// request fails, count_ keeps its previous value.
void TPop3::Stat() {
  std::string list;
  if (!Request("", "", true, &list))
    return;
  int count = 0;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);)
    if (!rtl::Trim(line).empty())
      ++count;
  count_ = count;
}

// Callers count from 0 and POP3 from 1, so i = 0 asks for message 1. "TOP 1 0" brings the headers
// and no body lines. The message is emptied first, so a false result never leaves an earlier mail
// in it.
bool TPop3::Retrieve(int i, bool headOnly, TMailMessage &message) {
  message = TMailMessage();
  if (!IsValidIndex(i))
    return false;
  std::string bytes;
  const std::string number = std::to_string(i + 1);
  const bool ok = headOnly ? Request("", "TOP " + number + " 0", true, &bytes)
                           : Request(number, "", true, &bytes);
  if (ok)
    message = ParseMailMessage(bytes);
  return ok;
}

void TPop3::GetMailInfo(int i, bool headOnly, TMailInfo &info) {
  info = TMailInfo();
  TMailMessage m;
  if (!Retrieve(i, headOnly, m))
    return;
  info = {m.From, m.DateText, m.Subject, m.Text};
}

// Saves the first attachment only. The old file is removed before fetching, so after a failed
// fetch it cannot pass for the new one.
bool TPop3::SaveAttachment(int i, const std::string &file) {
  if (!IsValidIndex(i))
    return false;
  std::error_code error;
  std::filesystem::remove(file, error);
  TMailMessage m;
  if (!Retrieve(i, false, m) || m.Attachments.empty())
    return false;
  {
    std::ofstream out(file, std::ios::binary);
    out.write(m.Attachments.front().Body.data(),
              static_cast<std::streamsize>(m.Attachments.front().Body.size()));
    if (!out) {
      // Closed first because Windows does not normally delete a file that is still open.
      out.close();
      std::filesystem::remove(file, error);
      return false;
    }
  }
  return std::filesystem::exists(file);
}

// count_ is left alone: within a session POP3 does not renumber the remaining messages, so the
// other indexes stay valid.
void TPop3::DeleteMail(int i) {
  if (IsValidIndex(i))
    Request(std::to_string(i + 1), "DELE", false, nullptr);
}

void TPop3::Quit() {
  // Closing the handle sends QUIT, which makes deletions final.
  curl_.reset(new Curl);
  connected_ = false;
}

} // namespace exchange::transports
