// Mail messages as the package transports send and read them: built and
// parsed by GMime. Texts here are GBK; on the wire the subject and names are
// RFC 2047/2231 words in GBK, the body GBK text and attachments Base64.
#pragma once

#include <string>
#include <vector>

namespace exchange::transports {

struct TMailAttachment {
  std::string Name; // GBK file name the mail gives it
  std::string Body; // decoded bytes
};

struct TMailMessage {
  std::string From;                     // address
  std::vector<std::string> To, CC, BCC; // addresses (BCC never written)
  std::string Subject, Text;            // GBK
  std::string DateText;                 // the Date header as read
  std::vector<TMailAttachment> Attachments;
};

// The message in RFC 5322 form, dated now.
std::string BuildMailMessage(const TMailMessage &message);
// Reads a message; a text that is no message gives one with empty fields.
// Bodies labelled GB2312, GBK or GB18030 are taken as GBK; others are
// converted.
TMailMessage ParseMailMessage(const std::string &bytes);

// The date of a Date header, with the time as written (any zone offset or
// none), as a day count from 1899-12-30; 0 when it cannot be read.
double ParseMailDate(const std::string &text);
// "jan" … "dec" (any case) give "01" … "12"; anything else "".
std::string MonthNumber(const std::string &name);

} // namespace exchange::transports
