/*
 * Builds the bytes of a mail message from a TMailMessage and reads such bytes back, both through
 * the GMime function table that Mime() returns. GMime works in UTF-8 and the caller in GBK, so
 * headers and names are converted at the border by Utf8 and Gbk, while the subject is encoded here
 * and set as a raw header. Building wraps a text part and the attachments in one multipart/mixed.
 * Parsing walks the parts with TakePart, which fills the message through a shared WalkState. The
 * date stays text until ParseMailDate is called on it.
 */
#include "exchange/transports/mail_message.h"

#include <cctype>
#include <vector>

#include "common/text/text_routines.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/net/mime_library.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/text_case.h"

namespace exchange::transports {

namespace {

using ::net::Mime;
using ::net::MimeCast;
using ::net::MimeIs;

// Frees a GObject when it goes.
template <typename T> struct GRef {
  T *p;
  explicit GRef(T *ptr) : p(ptr) {}
  ~GRef() {
    // The pointer may be null: the parser gives no message for unreadable input, and
    // g_object_unref does not accept null.
    if (p)
      Mime().g_object_unref(p);
  }
  // A copy would drop the same reference twice.
  GRef(const GRef &) = delete;
  GRef &operator=(const GRef &) = delete;
};

std::string Utf8(const std::string &gbk) {
  return gbk::ToUtf8(gbk);
}

std::string Gbk(const char *utf8) {
  return utf8 ? gbk::FromUtf8(utf8) : std::string();
}

// The caller owns the returned part and must release it. The stream and the wrapper are released
// here, since the part holds its own reference to its content. DEFAULT says that the bytes given
// are not encoded yet; BASE64 on the part makes GMime encode them when it writes the message.
GMimePart *Base64Part(const char *type, const char *subtype, const std::string &bytes) {
  GMimePart *part = Mime().g_mime_part_new_with_type(type, subtype);
  GRef<GMimeStream> stream(Mime().g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GRef<GMimeDataWrapper> content(
      Mime().g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
  Mime().g_mime_part_set_content(part, content.p);
  Mime().g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return part;
}

// Writing the wrapper to a stream undoes the transfer encoding, so the result is the plain bytes.
// The byte array belongs to the stream and is therefore copied before GRef releases it.
std::string DecodedContent(GMimePart *part) {
  GMimeDataWrapper *content = Mime().g_mime_part_get_content(part);
  if (!content)
    return {};
  GRef<GMimeStream> out(Mime().g_mime_stream_mem_new());
  Mime().g_mime_data_wrapper_write_to_stream(content, out.p);
  GByteArray *bytes = Mime().g_mime_stream_mem_get_byte_array(MimeCast<GMimeStreamMem>(out.p));
  return std::string(reinterpret_cast<const char *>(bytes->data), bytes->len);
}

// A text body in GBK whatever charset labels it.
std::string TextAsGbk(GMimePart *part, const std::string &raw) {
  const char *label =
      Mime().g_mime_object_get_content_type_parameter(MimeCast<GMimeObject>(part), "charset");
  const std::string charset = rtl::LowerCase(label ? label : "");
  // These labels mean GBK or a subset of it, or are treated as such, so the bytes pass unchanged.
  // A missing label counts as GBK too.
  if (charset.empty() || charset == "gb2312" || charset == "gbk" || charset == "gb18030" ||
      charset == "us-ascii" || charset == "x-gbk" || charset == "cp936")
    return raw;
  gsize written = 0;
  gchar *utf8 = g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8", charset.c_str(),
                          nullptr, &written, nullptr);
  // An unknown charset or bytes invalid in it make g_convert return null; the reader then gets the
  // undecoded bytes rather than an empty text.
  if (!utf8)
    return raw;
  std::string text = gbk::FromUtf8(std::string(utf8, written));
  g_free(utf8);
  return text;
}

// Carried through the walk of one message. haveText is kept apart from Text so that an empty first
// body still counts as found and a later part cannot replace it.
struct WalkState {
  TMailMessage *message;
  bool haveText = false;
};

// Has the callback signature of g_mime_multipart_foreach, which also descends into nested
// multiparts. The containers themselves and embedded messages are no GMimePart and are passed over
// here.
void TakePart(GMimeObject *, GMimeObject *object, gpointer data) {
  auto *state = static_cast<WalkState *>(data);
  if (!MimeIs(object, Mime().g_mime_part_get_type))
    return;
  GMimePart *part = MimeCast<GMimePart>(object);
  const char *filename = Mime().g_mime_part_get_filename(part);
  // A file name alone makes a part an attachment, so a named text/plain part never becomes the
  // body.
  const bool attachment = filename || Mime().g_mime_part_is_attachment(part);
  GMimeContentType *type = Mime().g_mime_object_get_content_type(object);
  // The first unnamed plain text wins. Later plain texts, and HTML parts without a name, are
  // dropped.
  if (!attachment && !state->haveText &&
      Mime().g_mime_content_type_is_type(type, "text", "plain")) {
    state->message->Text = TextAsGbk(part, DecodedContent(part));
    state->haveText = true;
  } else if (attachment) {
    // An attachment without a file name is kept with an empty Name, as Gbk turns null into "".
    state->message->Attachments.push_back(
        {common::RemoveControlChars(Gbk(filename)), DecodedContent(part)});
  }
}

// The subject's header value (folded, ending in a newline) as RFC 2047
// words of whole characters. Readers (GMime among them) join the bytes of
// neighbouring base64 words before decoding them, so a word ending in
// padding cuts off the words after it: every base64 word but the last
// holds a multiple of three bytes, and a piece that cannot be cut so is
// written as a quoted-printable word.
std::string EncodedSubject(const std::string &subject) {
  // Both sizes keep a word within the 75 characters RFC 2047 allows: 45 bytes give 60 base64
  // digits, 20 bytes give at most 60 as "=XX", and the frame adds 10, making 70.
  constexpr std::size_t kBase64Bytes = 45, kQuotedBytes = 20;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string value;
  // The leading blank makes every line after the first a continuation of the header.
  const auto word = [&value](const std::string &text) { value += " " + text + "\n"; };
  for (std::size_t at = 0; at < subject.size();) {
    // Whole characters up to a word's bytes.
    std::vector<std::size_t> ends;
    std::size_t end = at;
    while (end < subject.size() && end + gbk::CharLen(subject, end) - at <= kBase64Bytes)
      ends.push_back(end += gbk::CharLen(subject, end));
    // With text still to come, the cut moves back to a character end at a multiple of three. For
    // 30 two-byte characters the ends reach 44, then 42 is taken: the first word holds 21
    // characters, and the last one the remaining 18 bytes, where padding does no harm.
    if (end < subject.size())
      while (!ends.empty() && (ends.back() - at) % 3 != 0)
        ends.pop_back();
    if (!ends.empty()) {
      const std::string piece = subject.substr(at, ends.back() - at);
      gchar *encoded =
          g_base64_encode(reinterpret_cast<const guchar *>(piece.data()), piece.size());
      word(std::string("=?GBK?B?") + encoded + "?=");
      g_free(encoded);
      at = ends.back();
      continue;
    }
    // Reached when no character end fits, as with lengths 1, 1, 2, 1, 2, 1, whose ends 1, 2, 4, 5,
    // 7, 8 skip the multiples of three. After this word the loop tries base64 again.
    std::string quoted = "=?GBK?Q?";
    for (end = at; end < subject.size() && end + gbk::CharLen(subject, end) - at <= kQuotedBytes;) {
      for (const std::size_t stop = end + gbk::CharLen(subject, end); end < stop; ++end) {
        const auto c = static_cast<unsigned char>(subject[end]);
        // Blanks, "=", "?" and "_" have a meaning of their own in a quoted word, so whatever is
        // not alphanumeric is written in hex; a blank becomes "=20".
        if (std::isalnum(c))
          quoted += static_cast<char>(c);
        else
          quoted += std::string{'=', kDigits[c >> 4], kDigits[c & 15]};
      }
    }
    word(quoted + "?=");
    at = end;
  }
  return value.empty() ? std::string(" \n") : value;
}

} // namespace

std::string BuildMailMessage(const TMailMessage &m) {
  GRef<GMimeMessage> message(Mime().g_mime_message_new(TRUE));
  Mime().g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_FROM, nullptr,
                                    Utf8(m.From).c_str());
  for (const std::string &to : m.To)
    Mime().g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_TO, nullptr, Utf8(to).c_str());
  for (const std::string &cc : m.CC)
    Mime().g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_CC, nullptr, Utf8(cc).c_str());
  GMimeHeaderList *headers = Mime().g_mime_object_get_header_list(MimeCast<GMimeObject>(message.p));
  // The empty Subject creates the header whose raw value is then replaced. Setting the text
  // directly would let GMime choose the encoding instead of EncodedSubject.
  Mime().g_mime_header_list_set(headers, "Subject", "", nullptr);
  Mime().g_mime_header_set_raw_value(Mime().g_mime_header_list_get_header(headers, "Subject"),
                                     EncodedSubject(m.Subject).c_str());
  GDateTime *now = g_date_time_new_now_local();
  Mime().g_mime_message_set_date(message.p, now);
  g_date_time_unref(now);

  GRef<GMimeMultipart> mixed(Mime().g_mime_multipart_new_with_subtype("mixed"));
  GRef<GMimePart> text(Base64Part("text", "plain", m.Text));
  // m.Text goes out byte for byte, so the label has to name the charset it is already in.
  Mime().g_mime_object_set_content_type_parameter(MimeCast<GMimeObject>(text.p), "charset", "GBK");
  // The multipart takes its own reference, so the GRef may release ours.
  Mime().g_mime_multipart_add(mixed.p, MimeCast<GMimeObject>(text.p));
  for (const TMailAttachment &a : m.Attachments) {
    GRef<GMimePart> part(Base64Part("application", "octet-stream", a.Body));
    Mime().g_mime_part_set_filename(part.p, Utf8(a.Name).c_str());
    Mime().g_mime_multipart_add(mixed.p, MimeCast<GMimeObject>(part.p));
  }
  Mime().g_mime_message_set_mime_part(message.p, MimeCast<GMimeObject>(mixed.p));

  GMimeFormatOptions *options = Mime().g_mime_format_options_clone(nullptr);
  Mime().g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  char *bytes = Mime().g_mime_object_to_string(MimeCast<GMimeObject>(message.p), options);
  Mime().g_mime_format_options_free(options);
  std::string out(bytes ? bytes : "");
  g_free(bytes);
  return out;
}

TMailMessage ParseMailMessage(const std::string &bytes) {
  TMailMessage m;
  GRef<GMimeStream> stream(Mime().g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GRef<GMimeParser> parser(Mime().g_mime_parser_new_with_stream(stream.p));
  GRef<GMimeMessage> message(Mime().g_mime_parser_construct_message(parser.p, nullptr));
  if (!message.p)
    return m;
  // The first From entry is used if it is a mailbox; an address group leaves From empty.
  if (InternetAddressList *from = Mime().g_mime_message_get_from(message.p)) {
    if (Mime().internet_address_list_length(from) > 0) {
      InternetAddress *first = Mime().internet_address_list_get_address(from, 0);
      if (MimeIs(first, Mime().internet_address_mailbox_get_type))
        m.From = common::RemoveControlChars(
            Gbk(Mime().internet_address_mailbox_get_addr(MimeCast<InternetAddressMailbox>(first))));
    }
  }
  // Texts from outside are logged and shown: an encoded CR LF in them would
  // make a line of its own.
  m.Subject = common::RemoveControlChars(Gbk(Mime().g_mime_message_get_subject(message.p)));
  const char *date = Mime().g_mime_object_get_header(MimeCast<GMimeObject>(message.p), "Date");
  m.DateText = date ? date : "";
  WalkState state{&m};
  if (GMimeObject *body = Mime().g_mime_message_get_mime_part(message.p)) {
    // A message of a single part has no multipart to walk, so its body is handed to TakePart
    // directly.
    if (MimeIs(body, Mime().g_mime_multipart_get_type))
      Mime().g_mime_multipart_foreach(MimeCast<GMimeMultipart>(body), TakePart, &state);
    else
      TakePart(nullptr, body, &state);
  }
  return m;
}

std::string MonthNumber(const std::string &name) {
  static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string lower = rtl::LowerCase(name);
  // Numbers below 10 get a leading zero: "sep" is index 8 and gives "09", "oct" is index 9 and
  // gives "10".
  for (int i = 0; i < 12; ++i)
    if (lower == months[i])
      return (i < 9 ? "0" : "") + std::to_string(i + 1);
  return {};
}

double ParseMailDate(const std::string &text) {
  GDateTime *date = Mime().g_mime_utils_header_decode_date(text.c_str());
  if (!date)
    return 0;
  // The wall-clock time the sender wrote, in its own zone.
  rtl::TDateTime value = 0;
  rtl::TDateTime day = 0, time = 0;
  // The zone offset is not applied: "Mon, 1 Jan 2024 12:00:00 +0900" gives 45292.5. If either half
  // is out of range the result stays 0, the same as for an unreadable date.
  if (rtl::TryEncodeDate(g_date_time_get_year(date), g_date_time_get_month(date),
                         g_date_time_get_day_of_month(date), day) &&
      rtl::TryEncodeTime(g_date_time_get_hour(date), g_date_time_get_minute(date),
                         g_date_time_get_second(date), 0, time))
    value = day + time;
  g_date_time_unref(date);
  return value;
}

} // namespace exchange::transports
