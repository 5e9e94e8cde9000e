/*
 * Talks to the collection server: each operation puts its fields into the session's one request,
 * sends it to a page and reads the reply from a shared memory buffer. Parsing the reply head
 * leaves the buffer at the start of the payload, and the payload readers go on from that position,
 * so a payload must be used before the next request clears the buffer. Login operations record the
 * user's identity, which later calls send along or use to choose their answer. Server refusals
 * mostly surface as exceptions carrying the server's message; the calls that return a status text
 * report them there.
 */
#include "exchange/net/server_client.h"

#include <algorithm>
#include <cmath>

#include "common/archive/zlib_stream.h"
#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "common/files/folder_tree.h"
#include "common/files/temp_folders.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "common/text/text_escapes.h"
#include "exchange/net/reply_lines.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"

namespace exchange::net {

namespace {

// The most bytes a zip payload may inflate to.
constexpr std::int64_t kMaxPayload = std::int64_t{1} << 31;

std::string SrBool(bool value) {
  return value ? "true" : "false";
}

// The name=value blocks between "<tag>" and "</tag>" lines of a payload.
std::vector<std::unique_ptr<common::TStringMap>> SrBlocks(const std::string &payload,
                                                          const std::string &tag) {
  std::vector<std::unique_ptr<common::TStringMap>> blocks;
  rtl::TMemoryStream stream(payload);
  std::string line;
  while (ReadReplyLine(stream, line)) {
    // Lines outside a block are skipped, so a payload may mix blocks of several tags.
    if (line != "<" + tag + ">")
      continue;
    std::string text;
    bool first = true;
    // The block ends at its closing line or at the end of the payload; in the second case what was
    // read is still kept.
    while (ReadReplyLine(stream, line) && line != "</" + tag + ">") {
      text += (first ? "" : "\r\n") + line;
      first = false;
    }
    auto map = std::make_unique<common::TStringMap>("\r\n", "=");
    map->ParseText(text);
    blocks.push_back(std::move(map));
  }
  return blocks;
}

// Splits at line feeds, trims each piece and drops the empty ones. Trimming also takes tabs, so
// empty fields at the end of a line vanish and callers must check the field count: "a\tb\t\t"
// later splits into two fields, not four.
std::vector<std::string> SrLines(const std::string &payload) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Setting start to end + 1 after the last piece moves it past the size and ends the loop; an
  // empty payload thus makes one pass and yields no lines.
  while (start <= payload.size()) {
    std::size_t end = payload.find('\n', start);
    if (end == std::string::npos)
      end = payload.size();
    std::string piece = TrimBlanks(payload.substr(start, end - start));
    if (!piece.empty())
      lines.push_back(piece);
    start = end + 1;
  }
  return lines;
}

// Keeps empty fields, so positions stay meaningful: "a\t\tb" gives "a", "" and "b", and an empty
// line gives one empty field.
std::vector<std::string> SrSplitTabs(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    // Without a further tab the count is npos - start, which is more than what is left, so substr
    // takes the rest of the line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos)
      break;
    start = tab + 1;
  }
  return fields;
}

// The readable text of an HTML page: tags dropped, blank runs folded.
std::string SrPageText(const std::string &html) {
  std::string text;
  bool inTag = false;
  for (const char c : html) {
    if (c == '<')
      inTag = true;
    else if (c == '>') {
      inTag = false;
      // A tag becomes a blank, so words parted only by markup do not run together: "<b>A</b>B"
      // ends up as "A B".
      text += ' ';
    } else if (!inTag)
      text += c;
  }
  std::string folded;
  for (const char c : text) {
    const bool blank = static_cast<unsigned char>(c) <= ' ';
    // A blank is dropped at the start or after another blank, which folds line breaks and
    // indentation into single spaces.
    if (blank && (folded.empty() || folded.back() == ' '))
      continue;
    folded += blank ? ' ' : c;
  }
  return TrimBlanks(folded).substr(0, 2000);
}

TServerTaskInfo SrTaskOf(const common::TStringMap &map) {
  TServerTaskInfo task;
  task.id = map.ValueOf("id");
  task.caption = map.ValueOf("caption");
  task.group = map.ValueOf("group");
  task.guid = map.ValueOf("guid");
  task.majorVersion = TrimBlanks(map.ValueOf("majorVersion"));
  task.minorVersion = TrimBlanks(map.ValueOf("minorVersion"));
  task.publishDate = map.ValueOf("publishDate");
  task.publisher = map.ValueOf("publisher");
  task.BbqType = static_cast<std::uint8_t>(map.IntValueOf("BbqType", 0));
  // A flag is set only by the exact text "true"; other spellings count as false.
  const auto flag = [&](const char *name) { return map.ValueOf(name) == "true"; };
  task.outofdate = flag("outofdate");
  task.canUploadSub = flag("canUploadSub");
  task.hzhcanviewDoc = flag("hzhcanviewDoc");
  task.jchcanviewDoc = flag("jchcanviewDoc");
  task.hzhcanPublishDoc = flag("hzhcanPublishDoc");
  task.jchcanPublishDoc = flag("jchcanPublishDoc");
  return task;
}

} // namespace

// --- Reply head ----------------------------------------------------------------

void TServerResult::CheckHtmlError(rtl::TStream &stream) {
  // The position is put back after each look at the stream, so Parse still begins at the first
  // byte of an ordinary reply.
  const std::int64_t start = stream.Position();
  if (stream.Size() - start <= 6)
    return;
  char head[6];
  stream.ReadBuffer(head, 6);
  stream.SetPosition(start);
  // Upper-casing lets <html> and <HTML> match alike.
  if (gbk::UpperCase(std::string(head, 6)) != "<HTML>")
    return;
  std::string page(static_cast<std::size_t>(stream.Size() - start), '\0');
  stream.ReadBuffer(page.data(), static_cast<std::int64_t>(page.size()));
  stream.SetPosition(start);
  throw rtl::Exception("服务器返回错误页面!\r\n" + SrPageText(page));
}

void TServerResult::Clear() {
  result_.clear();
  message_.clear();
  exception_.clear();
  option_.clear();
}

// Reads the head sections until the <detail> line and returns with the stream just behind it,
// which is where the payload begins. A reply without that line is read to its end and so has an
// empty payload.
void TServerResult::Parse(rtl::TStream &stream) {
  CheckHtmlError(stream);
  Clear();
  std::string line;
  while (ReadReplyLine(stream, line)) {
    if (line.empty())
      continue;
    if (line == "<detail>")
      return;
    std::string *target = line == "<result>"      ? &result_
                          : line == "<message>"   ? &message_
                          : line == "<exception>" ? &exception_
                          : line == "<option>"    ? &option_
                                                  : nullptr;
    // Turns the opening line into the one that closes it: "<result>" gives "</result>". An unknown
    // section such as "<foo>" gets "</foo>", so its lines are consumed and discarded instead of
    // being taken for new sections.
    const std::string closing =
        target ? "</" + line.substr(1)
               : "</" + (line.size() >= 2 ? line.substr(1, line.size() - 2) : "") + ">";
    std::string text;
    bool closed = false;
    while (ReadReplyLine(stream, line)) {
      if (line == closing) {
        closed = true;
        break;
      }
      text += line + "\r\n";
    }
    // A section cut off before its closing line is refused, so a truncated reply is not taken for
    // a complete one.
    if (!closed)
      throw rtl::Exception("Eof");
    if (target) {
      // Every line was added with a line break, so the last one is cut: "ok\r\n" becomes "ok". The
      // option text keeps its break, as it is a list of name=value lines.
      if (target != &option_ && text.size() >= 2)
        text.resize(text.size() - 2);
      *target = text;
    }
  }
}

// Tells from the parsed option section whether the payload must be inflated, so it is meaningful
// only after Parse.
bool TServerResult::IsZipPayload() const {
  common::TStringMap map("\r\n", "=");
  map.ParseText(option_);
  return map.HasName("format") && map.ValueOf("format") == "zip";
}

// --- Client ----------------------------------------------------------------------

TRpServer::TRpServer()
    : LoginInfo(std::make_unique<common::TStringMap>("\r\n", "=")),
      buffer_(std::make_unique<rtl::TMemoryStream>()) {
  // The handlers are tied to this object once, while Progress may be set or dropped at any time,
  // so each handler tests it when called.
  session_.OnSending = [this] { OnSending(); };
  session_.OnReceiving = [this] { OnReceiving(); };
  session_.OnProgress = [this](std::int64_t done, std::int64_t total) {
    OnSendProgress(done, total);
  };
  session_.OnWait = [this] {
    if (Progress)
      Progress->ProcessMessages();
  };
  const std::string timeout =
      common::ExtractFileName(common::system::ReadSystemSetting("httptimeout"));
  // A value beyond the range reads as its limit, so as a day.
  std::size_t used = 0;
  const std::int64_t seconds = rtl::LeadingInt64(timeout, &used);
  // Only a whole positive number of seconds replaces the session's default: "120" gives 120000 ms.
  // The limit is applied in 64 bits before the cast, and 86400000 fits an int.
  if (!timeout.empty() && used == timeout.size() && seconds > 0)
    session_.Timeout = static_cast<int>(std::min<std::int64_t>(seconds, 86400) * 1000);
  ApplyProxy();
}

// Logout swallows its own failures, so no exception leaves the destructor through it.
TRpServer::~TRpServer() {
  Logout();
}

void TRpServer::SetUrl(const std::string &url) {
  // Setting the same address again keeps the login data and the cached lists; a different one
  // resets them before it is stored.
  if (url != url_) {
    ResetSession();
    url_ = url;
  }
}

void TRpServer::SetSsl(bool ssl) {
  if (ssl != ssl_) {
    ResetSession();
    ssl_ = ssl;
  }
}

// Drops what belongs to the former address, so that GetTaskGroups asks the new server. Progress
// goes too: a caller that wants progress must set it after changing the address or the SSL choice.
void TRpServer::ResetSession() {
  groupsRead_ = false;
  groups_.clear();
  tasks_.clear();
  Progress = nullptr;
  GroupName.clear();
  TaskId.clear();
  LoginId.clear();
  LoginKind.clear();
  Password.clear();
  DataSetName.clear();
  session_.Reset();
}

std::string TRpServer::GetBaseUrl() const {
  std::string address = url_;
  if (address.empty())
    return "/";
  if (address.back() != '/')
    address += '/';
  if (address.find("://") == std::string::npos)
    address = (ssl_ ? "https://" : "http://") + address;
  const auto schemeEnd = address.find("://");
  const std::string scheme = address.substr(0, schemeEnd);
  const auto hostStart = schemeEnd + 3;
  const auto slash = address.find('/', hostStart);
  const std::string host = address.substr(hostStart, slash - hostStart);
  const std::string rest = slash == std::string::npos ? "" : address.substr(slash + 1);
  if (host.find(':') != std::string::npos)
    return address;
  return scheme + "://" + host + (ssl_ ? ":443" : "") + "/" + rest;
}

// Copies the buffer from its current position without moving it, so it can be called more than
// once per reply. The position is limited to the size because substr throws when it starts beyond
// the end.
std::string TRpServer::Payload() const {
  const std::int64_t at = buffer_->Position();
  return buffer_->DataString().substr(
      static_cast<std::size_t>(std::min<std::int64_t>(at, buffer_->Size())));
}

void TRpServer::OnSending() {
  if (!Progress)
    return;
  Progress->SetDetail("正在发送请求...");
  Progress->SetRange(0, 100, 1, 0);
}

void TRpServer::OnReceiving() {
  if (!Progress)
    return;
  Progress->SetDetail("正在接收请求结果...");
  Progress->SetRange(0, 100, 1, 0);
}

void TRpServer::OnSendProgress(std::int64_t done, std::int64_t total) {
  if (!Progress)
    return;
  // Small or unknown totals leave the bar alone, which also rules out a division by zero. For
  // larger ones the share becomes a percentage, matching the range 0 to 100 set above: 250 of 1000
  // bytes gives 25. Messages are processed either way.
  if (total > 500)
    Progress->SetPosition(
        static_cast<int32_t>(std::llround(static_cast<double>(done) / total * 100)), 0);
  Progress->ProcessMessages();
}

// Sends the fields the caller has already put into session_.Request(), parses the head and leaves
// buffer_ at the payload. With check, a result that is not OK is thrown with the server's message;
// without it the caller gets no sign of a refusal from here.
void TRpServer::Request(const std::string &page, bool check, std::int64_t most) {
  buffer_->Clear();
  const std::int64_t allowed = session_.MaxInflatedSize;
  // The smaller limit wins, so a call can tighten the session's own limit but not raise it.
  session_.MaxInflatedSize = std::min(allowed, most);
  try {
    session_.Send(JoinUrl(GetBaseUrl(), page), *buffer_);
  } catch (...) {
    // The limit is restored on failure as well; otherwise a failed listing would leave its small
    // limit in force for the file downloads that follow.
    session_.MaxInflatedSize = allowed;
    throw;
  }
  session_.MaxInflatedSize = allowed;
  result_.Parse(*buffer_);
  if (check && !result_.IsOk())
    throw rtl::Exception(result_.GetMessage());
}

// Writes what follows the buffer's current position, so it must come after the head was parsed and
// before another request. It also moves that position, which leaves nothing for a later Payload
// call.
void TRpServer::WritePayload(const std::string &targetFile, bool inflate) {
  common::ForceDirectoryPath(common::ExtractFilePath(targetFile));
  rtl::TFileStream target(targetFile, rtl::fmCreate);
  if (!inflate) {
    const std::int64_t left = buffer_->Size() - buffer_->Position();
    if (left > 0)
      target.CopyFrom(*buffer_, left);
    return;
  }
  common::TDecompressionStream source(*buffer_);
  char block[65536];
  std::int64_t total = 0;
  for (std::int64_t n; (n = source.Read(block, sizeof block)) > 0;) {
    // The size is counted before the block is written, so the file does not grow beyond
    // kMaxPayload however small the compressed data was.
    total += n;
    if (total > kMaxPayload)
      throw rtl::Exception("数据解压后超过允许的大小!");
    target.WriteBuffer(block, n);
  }
}

// A refusal leaves Request as an exception, so the returned true merely means that nothing was
// thrown.
bool TRpServer::CreateGroup(const std::string &caption, const std::string &description) {
  auto &r = session_.Request();
  r.AddField("caption", caption);
  r.AddField("description", description);
  Request("client/creategroup.jsp");
  return true;
}

// Brings the text to exactly eight characters: "2024" becomes "2024----" and "20240131xx" becomes
// "20240131".
std::string ServerBbq(const std::string &bbq) {
  std::string code = bbq.substr(0, 8);
  code.resize(8, '-');
  return code;
}

void TRpServer::DownloadData(const TDownLoadDataParam &p) {
  auto &r = session_.Request();
  // Removes fields left from a request that was prepared but not sent.
  r.Clear();
  r.AddField("taskid", p.taskid);
  r.AddField("bbq", ServerBbq(p.bbq));
  r.AddField("zip", SrBool(p.zip));
  r.AddField("clienttype", "corvane");
  r.AddField("date", p.date);
  r.AddField("downloadtype", p.downloadtype);
  r.AddField("userid", p.userid);
  r.AddField("btype", p.btype);
  r.AddField("includeself", SrBool(p.includeself));
  r.AddField("recursive", SrBool(p.recursive));
  r.AddField("includeUnsubmitBbh", SrBool(p.includeUnsubmitBbh));
  r.AddField("client", p.client);
  // The caller's data set goes before the one kept in this object; when both are empty the field
  // is left out.
  const std::string dataset = p.datasetname.empty() ? DataSetName : p.datasetname;
  if (!dataset.empty())
    r.AddField("datasetname", dataset);
  r.AddField("users", p.users);
  if (!p.reports.empty())
    r.AddField("fromreports", p.reports);
  Request("client/downloaddata.jsp", true, kFileReplyBytes);
  // An OK result without a payload counts as a failure. Testing this before WritePayload keeps an
  // existing target file untouched.
  if (buffer_->Position() >= buffer_->Size())
    throw rtl::Exception("failed to download data!");
  // The payload is stored as received; the zip field is part of the request and does not make it
  // inflate here.
  WritePayload(p.targetFile, false);
}

void TRpServer::DownloadTask(const std::string &taskid, const std::string &targetFile,
                             const std::string &clientType, const std::string &file,
                             std::string *option) {
  auto &r = session_.Request();
  r.AddField("taskid", taskid);
  // Two fields whose names differ only in case: the fixed one here and the caller's client type
  // below.
  r.AddField("clienttype", "corvane");
  r.AddField("clientType", clientType);
  if (!file.empty())
    r.AddField("file", file);
  Request("client/downloadtask.jsp", true, kFileReplyBytes);
  // The option text is handed over before the payload is tested, so the caller has it even if the
  // next step throws.
  if (option)
    *option = result_.GetOption();
  if (buffer_->Position() >= buffer_->Size())
    throw rtl::Exception("failed to download task!");
  WritePayload(targetFile, false);
}

// Asks for the task list narrowed to one guid and version and takes the first entry. Pass a null
// task to test only whether one exists.
bool TRpServer::LookupTask(const std::string &guid, const std::string &majorVersion,
                           const std::string &clientType, bool noTaskLevel, TServerTaskInfo *task) {
  auto &r = session_.Request();
  r.AddField("guid", guid);
  r.AddField("majorVersion", majorVersion);
  if (noTaskLevel)
    r.AddField("notasklevel", "true");
  if (!clientType.empty())
    r.AddField("clientType", clientType);
  ReadTasks();
  if (tasks_.empty())
    return false;
  if (task)
    *task = tasks_.front();
  return true;
}

TServerTasks TRpServer::ListTasks(const std::string &group, const std::string &outofdate,
                                  bool checklogin, const std::string &clientType) {
  auto &r = session_.Request();
  if (!group.empty())
    r.AddField("group", group);
  if (!outofdate.empty())
    r.AddField("outofdate", outofdate);
  if (checklogin)
    r.AddField("checklogin", "true");
  if (!clientType.empty())
    r.AddField("clientType", clientType);
  ReadTasks();
  return tasks_;
}

// Callers add their filter fields first; this sends them. The old list is cleared only after the
// request succeeded, so a failure leaves it as it was.
void TRpServer::ReadTasks() {
  Request("client/listtask.jsp", true, kListingReplyBytes);
  tasks_.clear();
  for (const auto &block : SrBlocks(Payload(), "task"))
    tasks_.push_back(SrTaskOf(*block));
}

// Returns a reference to the cached list, whose contents change with the next listing or a reset
// of the session; copy it to keep it longer.
const TServerTaskGroups &TRpServer::ListGroups(bool checklogin) {
  session_.Request().AddField("checklogin", SrBool(checklogin));
  Request("client/listgroup.jsp", true, kListingReplyBytes);
  groups_.clear();
  for (const auto &block : SrBlocks(Payload(), "group"))
    groups_.push_back({block->ValueOf("name"), block->ValueOf("caption"),
                       common::UnescapeText(block->ValueOf("description")),
                       block->ValueOf("tasklevel") == "true"});
  // A separate flag, not an empty list, marks the cache as filled, so a server without groups is
  // not asked again each time.
  groupsRead_ = true;
  return groups_;
}

// The checklogin choice counts only when the server is asked; a cached list is returned whatever
// its value.
const TServerTaskGroups &TRpServer::GetTaskGroups(bool refresh, bool checklogin) {
  if (refresh || !groupsRead_)
    ListGroups(checklogin);
  return groups_;
}

TServerDocGroups TRpServer::ListDocGroups(const std::string &taskid, const std::string &bbq) {
  auto &r = session_.Request();
  r.AddField("taskid", taskid);
  r.AddField("bbq", bbq);
  r.AddField("listwhat", "group");
  Request("client/listdoc.jsp", true, kListingReplyBytes);
  TServerDocGroups groups;
  for (const auto &block : SrBlocks(Payload(), "group"))
    groups.push_back({block->ValueOf("name"), block->ValueOf("caption")});
  return groups;
}

bool TRpServer::LoginAdmin(const std::string &id, const std::string &pw) {
  auto &r = session_.Request();
  r.AddField("id", id);
  r.AddField("pw", pw);
  r.SetMethod("POST");
  Request("client/loginadmin.jsp");
  // Confirms the login by asking the server who is logged in; it throws when no id comes back, so
  // the password and LoggedIn are set only for a confirmed login.
  GetLoginInfo();
  Password = pw;
  LoggedIn = true;
  return true;
}

// Shared by task and group logins: idField "taskid" makes idValue the TaskId, anything else makes
// it the GroupName. It is stored before the request because GetLoginInfo sends both members.
bool TRpServer::Login(const std::string &page, const std::string &idField,
                      const std::string &idValue, const std::string &id, const std::string &pw,
                      const std::string &tp) {
  (idField == "taskid" ? TaskId : GroupName) = idValue;
  auto &r = session_.Request();
  r.AddField(idField, idValue);
  r.AddField("id", id);
  if (!tp.empty())
    r.AddField("tp", tp);
  r.AddField("pw", pw);
  r.SetMethod("POST");
  Request(page);
  // This overwrites TaskId and GroupName with the reply's values, which is why idValue is stored
  // once more afterwards.
  GetLoginInfo();
  (idField == "taskid" ? TaskId : GroupName) = idValue;
  Password = pw;
  LoggedIn = true;
  return true;
}

bool TRpServer::LoginTask(const std::string &taskid, const std::string &id, const std::string &pw,
                          const std::string &tp) {
  return Login("client/logintask.jsp", "taskid", taskid, id, pw, tp);
}

bool TRpServer::LoginGroup(const std::string &group, const std::string &id, const std::string &pw,
                           const std::string &tp) {
  return Login("client/logintask.jsp", "group", group, id, pw, tp);
}

void TRpServer::GetLoginInfo() {
  auto &r = session_.Request();
  r.AddField("taskid", TaskId);
  r.AddField("groupname", GroupName);
  r.AddField("bbhid", "");
  r.AddField("btype", "");
  Request("client/getlogininfo.jsp");
  const std::string payload = Payload();
  // Takes the line break the payload really uses: one "\r\n" anywhere selects that, otherwise "\n"
  // parts the entries, as in "id=7\ntp=0".
  common::TStringMap info(payload.find("\r\n") != std::string::npos ? "\r\n" : "\n", "=");
  info.ParseText(payload);
  TaskId = info.ValueOf("taskid");
  GroupName = info.ValueOf("groupname");
  LoginId = info.ValueOf("id");
  LoginKind = info.ValueOf("tp");
  CurUnitId = info.ValueOf("curbbhid");
  CurUnitType = info.ValueOf("curbbhtype");
  Title = info.ValueOf("title");
  UserName = info.ValueOf("name");
  Department = info.ValueOf("department");
  LoginInfo->MergeFrom(info);
  // The id is the proof of a login. The members above have already been overwritten when this
  // throws.
  if (LoginId.empty())
    throw rtl::Exception(
        "登陆失败！无法获得用户登陆信息\r\nSESSIONNAME:\r\nSESSIONVALUE:\r\n可能是超时!");
}

void TRpServer::Logout() {
  if (!LoggedIn)
    return;
  // Cleared before the request, so a failing logout is not tried again by the destructor.
  LoggedIn = false;
  try {
    session_.Request().Clear();
    Request("client/loginout.jsp", false);
  } catch (...) {
    // a logout that fails leaves nothing to undo
  }
}

bool TRpServer::ListUsers(const std::string &userid, const std::string &btype,
                          TServerUserInfo &unit) {
  auto &r = session_.Request();
  r.AddField("group", GroupName);
  r.AddField("userid", userid);
  r.AddField("btype", btype);
  r.AddField("listself", "true");
  r.AddField("listchild", "false");
  r.AddField("clienttype", "corvane");
  Request("client/listuser.jsp", true, kListingReplyBytes);
  const auto lines = SrLines(Payload());
  if (lines.empty())
    return false;
  const auto fields = SrSplitTabs(lines.front());
  // The reply has the fields of each later pair in the other order than the slots: fields a b c d
  // e f g h fill the slots as a b d c f e h g. Extra fields are ignored, and missing ones leave
  // their slots as the caller passed them.
  static const int kSlotOf[8] = {0, 1, 3, 2, 5, 4, 7, 6};
  for (std::size_t i = 0; i < fields.size() && i < 8; ++i)
    unit.slots[kSlotOf[i]] = fields[i];
  // True only when the server answered with the very unit asked for; the slots are filled even
  // when this is false.
  return unit.slots[0] == userid && unit.slots[2] == btype;
}

// Kinds "0" and "9" are answered from the login data without a request, as the one unit logged in.
// Kind "user" asks the server, and other kinds get an empty list.
TAccessBbhInfos TRpServer::ListUnitsOfUser(const std::string &group, const std::string &taskid) {
  TAccessBbhInfos units;
  if (LoginKind == "0" || LoginKind == "9") {
    TAccessBbhInfo own;
    own.unit.slots[0] = LoginId;
    own.unit.slots[2] = LoginKind;
    units.push_back(own);
    return units;
  }
  if (LoginKind != "user")
    return units;
  auto &r = session_.Request();
  r.AddField("group", group);
  r.AddField("taskid", taskid);
  Request("client/listbbhofuser.jsp", true, kListingReplyBytes);
  for (const auto &line : SrLines(Payload())) {
    const auto fields = SrSplitTabs(line);
    TAccessBbhInfo info;
    // Unlike in ListUsers, the first four fields go into the slots in their own order; a fifth
    // field "readonly" sets the flag, and a shorter line leaves it false.
    for (std::size_t i = 0; i < fields.size() && i < 4; ++i)
      info.unit.slots[i] = fields[i];
    info.readOnly = fields.size() > 4 && fields[4] == "readonly";
    units.push_back(info);
  }
  return units;
}

std::vector<std::string> TRpServer::ListBbqs(const std::string &taskid, const std::string &userid,
                                             const std::string &btype) {
  auto &r = session_.Request();
  r.AddField("taskid", taskid);
  // The unit type is sent only together with a unit id; without an id the request names no unit.
  if (!userid.empty()) {
    r.AddField("userid", userid);
    r.AddField("btype", btype);
  }
  r.AddField("datasetname", DataSetName);
  Request("client/listbbq.jsp");
  return SrLines(Payload());
}

void TRpServer::UploadDocs(const std::string &taskid, const std::string &bbq, bool overwrite,
                           const std::vector<std::string> &files, const std::string &password,
                           const std::string &docgroup) {
  // Tested before the request is touched, so no fields are left behind for the next call.
  if (files.empty())
    throw rtl::Exception("没有可以发布的文档");
  auto &r = session_.Request();
  r.AddField("taskid", taskid);
  r.AddField("bbq", bbq);
  r.AddField("overwrite", SrBool(overwrite));
  if (!docgroup.empty())
    r.AddField("docgroup", docgroup);
  if (!password.empty())
    r.AddField("password", password);
  // Each part is named after its file without the folder, while the full path tells where to read
  // it.
  for (const auto &file : files)
    r.AddFile(common::ExtractFileName(file), file);
  Request("client/uploaddoc.jsp");
}

void TRpServer::PublishTask(const common::TStringMap &fields, const std::string &group,
                            bool renameData, bool recalcAllData, bool writeCodeGroupToDb,
                            const std::string &oldtask, const std::string &packageFile) {
  auto &r = session_.Request();
  r.AddField("group", group);
  if (writeCodeGroupToDb)
    r.AddField("writeCodeGroupToDb", "true");
  if (recalcAllData)
    r.AddField("recalcAllData", "true");
  if (renameData)
    r.AddField("renameData", "true");
  // The caller's own fields are passed on under their own names, after the fixed ones.
  for (int i = 0; i < fields.GetCount(); ++i)
    r.AddField(fields.NameAt(i), fields.ValueAt(i));
  r.AddFile("package", packageFile);
  if (!oldtask.empty())
    r.AddField("oldtask", oldtask);
  Request("client/publish.jsp");
}

void TRpServer::UploadData(const std::string &taskid, const std::string &packageFile,
                           const std::string &page, const std::string &datasetname,
                           const std::string &clientType, const std::string &submittag) {
  auto &r = session_.Request();
  r.AddField("taskid", taskid);
  const std::string dataset = datasetname.empty() ? DataSetName : datasetname;
  if (!dataset.empty())
    r.AddField("datasetname", dataset);
  if (!clientType.empty()) {
    r.AddField("clientType", clientType);
    // The program's version goes along only when a client type is named, with "1,0,0,0" standing
    // in when the file has none.
    std::string version = common::system::FileVersionText(common::system::ModulePath());
    r.AddField("clientver", version.empty() ? "1,0,0,0" : version);
  }
  if (!submittag.empty())
    r.AddField("submittag", submittag);
  r.AddField("curbbhid", CurUnitId);
  r.AddField("curbbhtype", CurUnitType);
  r.AddFile("pkg", packageFile);
  // GetBaseUrl already ends in a slash, so one at the start of the page is dropped: "/x.jsp" is
  // requested as "x.jsp".
  Request(page.empty() ? "client/uploaddata.jsp" : (page.starts_with("/") ? page.substr(1) : page));
}

void TRpServer::RequestCodes(const std::string &page, const std::string &targetFile,
                             const std::string &id, const std::string &pwd, const std::string &op,
                             const std::string &code, bool listdata, bool zip,
                             const std::string &topcode, bool includeself, bool recursive) {
  auto &r = session_.Request();
  r.Clear();
  r.AddField("id", id);
  r.AddField("pwd", pwd);
  r.AddField("op", op);
  // The filter fields are sent only for the "list" operation.
  if (op == "list") {
    r.AddField("code", code);
    r.AddField("listdata", SrBool(listdata));
    r.AddField("topcode", topcode);
    r.AddField("includeself", SrBool(includeself));
    r.AddField("recursive", SrBool(recursive));
  }
  r.AddField("zip", SrBool(zip));
  r.SetMethod("POST");
  Request(page, true, kFileReplyBytes);
  // An empty payload is no error here, unlike in the downloads: the target file is simply not
  // written, so callers should not count on it.
  if (buffer_->Position() < buffer_->Size())
    WritePayload(targetFile, result_.IsZipPayload());
}

void TRpServer::RequestToFile(const std::string &page, const common::TStringMap &fields,
                              std::string &status, const std::string &sessionid,
                              const std::string &targetFile, std::string &message) {
  // Stays in place if parsing the reply or writing the file throws, as those exceptions are not
  // caught here.
  status = "EXCEPTION no exe";
  message.clear();
  auto &r = session_.Request();
  for (int i = 0; i < fields.GetCount(); ++i) {
    // The field "fn" holds a path, and the file itself is sent.
    if (fields.NameAt(i) == "fn")
      r.AddFile(fields.NameAt(i), fields.ValueAt(i));
    else
      r.AddField(fields.NameAt(i), fields.ValueAt(i));
  }
  if (!sessionid.empty())
    r.AddField("sessionid", sessionid);
  r.AddField("curbbhid", CurUnitId);
  r.AddField("curbbhtype", CurUnitType);
  r.AddField("dastasetname", DataSetName);
  r.AddField("zip", "true");
  buffer_->Clear();
  try {
    // Sent directly and not through Request, which would throw for both kinds of failure. Here
    // they are told apart by the start of the status: "FAIL" when sending failed, "EXCEPTION" when
    // the server refused, "OK" on success.
    session_.Send(JoinUrl(GetBaseUrl(), page), *buffer_);
  } catch (const std::exception &e) {
    status = "FAIL 无法访问url:" + UrlWithoutQuery(page) + "," + e.what();
    return;
  }
  result_.Parse(*buffer_);
  message = result_.GetMessage();
  if (!result_.IsOk()) {
    status = "EXCEPTION url=" + UrlWithoutQuery(page) + "\r\n" + result_.GetMessage() +
             "\r\ndetail=" + result_.GetException();
    return;
  }
  status = "OK 成功下载!";
  // Removed first, so that an empty payload does not leave an older file looking like the new
  // result.
  fs::DeleteFile(targetFile);
  if (buffer_->Position() < buffer_->Size())
    WritePayload(targetFile, result_.IsZipPayload());
}

// Runs RequestToFile on a temporary file and loads that as text. A refused request or an empty
// payload gives an empty text, so the status must be read to tell them apart; the file is deleted
// on the throwing path too.
void TRpServer::RequestText(const std::string &page, const common::TStringMap &fields,
                            std::string &status, std::string &text, std::string &message) {
  const std::string file = common::NewTempFileName(".tmp");
  text.clear();
  try {
    RequestToFile(page, fields, status, "", file, message);
    if (fs::FileExists(file))
      text = common::LoadFileText(file);
  } catch (...) {
    fs::DeleteFile(file);
    throw;
  }
  fs::DeleteFile(file);
}

// Any failure gives an empty text, so callers cannot tell it from an empty list.
std::string TRpServer::ListBids() {
  try {
    session_.Request().Clear();
    Request("client/listbids.do?act=list", true, kListingReplyBytes);
    return Payload();
  } catch (...) {
    return {};
  }
}

} // namespace exchange::net
