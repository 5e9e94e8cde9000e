// The mail sender and mailbox reader of the package transports: SMTP and
// POP3 over libcurl. Both ask for TLS first (STARTTLS, STLS) and fall back
// to a plain connection only when the server offers none; certificates are
// verified. A dead server ends a step with a failure within TimeoutSeconds.
//
// Failures are not raised: each step sets Failed() and LastReply(), which
// the callers turn into their messages.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exchange/transports/mail_message.h"

namespace exchange::transports {

class TSMTP {
public:
  TSMTP();
  ~TSMTP();
  TSMTP(const TSMTP &) = delete;
  TSMTP &operator=(const TSMTP &) = delete;

  std::string Host;
  int Port = 25;
  std::string From, Recipients, UserId, Password;
  bool NeedAuth = false;
  std::string Subject, Body; // GBK
  // Files to attach: path and the name the mail gives it.
  std::vector<std::pair<std::string, std::string>> Attachments;
  // Percent of the message sent; an exception it raises (a cancel) stops
  // the sending and comes out of Send.
  std::function<void(int)> OnProgress;
  long TimeoutSeconds = 30;
  // Certificates of the authorities to trust in place of the system's (a
  // PEM file), for a server with its own authority.
  std::string CaFile;

  // Opens a session (greeting, EHLO, STARTTLS when offered) to see that the
  // server answers.
  void Connect();
  bool Connected() const { return connected_; }
  // Checks the credentials (only when NeedAuth).
  void Login();
  // Sends one message to every address of Recipients (separated by ","),
  // the first in To, the rest blind. False with Failed() set when not sent.
  bool Send();
  void Quit();
  void Abort() { Quit(); }
  bool Failed() const { return failed_; }
  const std::string &LastReply() const { return lastReply_; }

  void AddAttachment(const std::string &path, const std::string &name);
  void ClearAttachments() { Attachments.clear(); }

private:
  struct Curl;
  bool Perform(bool connectOnly, const std::string *message,
               const std::vector<std::string> &recipients);
  std::unique_ptr<Curl> curl_;
  bool connected_ = false, failed_ = false;
  std::string lastReply_;

public:
  // An exception of OnProgress (a cancel), carried past libcurl and raised
  // after it.
  std::exception_ptr pending_;
};

struct TMailInfo {
  std::string Sender, Date, Subject, Body;
};

class TPop3 {
public:
  TPop3();
  ~TPop3();
  TPop3(const TPop3 &) = delete;
  TPop3 &operator=(const TPop3 &) = delete;

  std::string Host, Port = "110", User, Password;
  long TimeoutSeconds = 30;
  // As TSMTP::CaFile.
  std::string CaFile;
  // Bytes received of a message being retrieved; an exception it raises
  // stops the retrieval and comes out of the call.
  std::function<void(long long)> OnProgress;
  // A message larger than this is not retrieved.
  std::size_t MaxMessageBytes = 256u << 20;

  void SetHost(const std::string &v) { Host = v; }
  void SetPort(const std::string &v) { Port = v; }
  void SetUser(const std::string &v) { User = v; }
  void SetPassword(const std::string &v) { Password = v; }

  void Connect();
  bool Connected() const { return connected_; }
  // Logs in and counts the messages.
  void Login();
  void Stat();
  int MessageCount() const { return count_; }
  bool IsValidIndex(int i) const { return i >= 0 && i < count_; }
  void GetMailInfo(int i, bool headOnly, TMailInfo &info);
  // The whole message i (0-based), parsed; false when it could not be had.
  bool Retrieve(int i, bool headOnly, TMailMessage &message);
  bool SaveAttachment(int i, const std::string &file);
  void DeleteMail(int i);
  void Quit();
  void Abort() { Quit(); }
  bool Failed() const { return failed_; }
  const std::string &LastReply() const { return lastReply_; }

private:
  struct Curl;
  bool Request(const std::string &path, const std::string &command, bool body, std::string *out);
  std::unique_ptr<Curl> curl_;
  bool connected_ = false, failed_ = false;
  int count_ = 0;
  std::string lastReply_;

public:
  std::exception_ptr pending_;
};

// Splits "a,b,c," into addresses, blanks trimmed, empty ones left out.
std::vector<std::string> SplitAddresses(const std::string &text);

} // namespace exchange::transports
