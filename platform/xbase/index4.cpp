#include "platform/xbase/index4.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/system_path.h"
#include "platform/xbase/file_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

struct CdxReadScope {
  TCdxFile &f;
  explicit CdxReadScope(TCdxFile &file) : f(file) { f.BeginRead(); }
  ~CdxReadScope() { f.EndRead(); }
};

// Navigation reads run on the cache without the lock while it is current.
struct CdxNavScope {
  TCdxFile &f;
  CdxNavScope(TCdxFile &file, bool locked) : f(file) {
    if (locked)
      f.BeginRead();
    else
      f.BeginOptimisticRead();
  }
  ~CdxNavScope() { f.EndRead(); }
};

struct CdxWriteScope {
  TCdxFile &f;
  explicit CdxWriteScope(TCdxFile &file, bool deferred = false) : f(file) {
    f.BeginWrite(deferred);
  }
  ~CdxWriteScope() { f.EndWrite(); }
};

std::string UpperName(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    c = gbk::AsciiUpper(c);
  while (!r.empty() && r.back() == ' ')
    r.pop_back();
  return r;
}

bool FileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool Prefixed(std::string_view key, const std::string &prefix) {
  return key.size() >= prefix.size() && std::memcmp(key.data(), prefix.data(), prefix.size()) == 0;
}

// Number keys are binary: their trailing counts stand for NUL bytes.
bool BinaryKey(char type) {
  return type == 'N' || type == 'D' || type == 'I' || type == 'T';
}

// The key type of a tag expression (see Tag4::KeyType).
char KeyTypeOf(const Expr4 &e) {
  const Field4 *f = e.SoleField();
  return f && (f->type == 'I' || f->type == 'T') ? f->type : e.Type();
}

int KeyLenOf(const Expr4 &e, char type) {
  switch (type) {
  case 'N':
  case 'D':
  case 'T':
    return 8;
  case 'I':
    return 4;
  case 'L':
    return 1;
  default:
    return e.Len();
  }
}

// FoxPro's integer key: big-endian with the sign bit flipped, so that the
// bytes sort as the numbers do.
std::string IntegerKey(double v) {
  uint32_t u = uint32_t(int32_t(expr4::ClampToLong(v, INT32_MIN, INT32_MAX))) ^ 0x80000000u;
  std::string out(4, '\0');
  rtl::PutBE32(reinterpret_cast<unsigned char *>(out.data()), u);
  return out;
}

std::string NumberKey(double v, char type) {
  return type == 'I' ? IntegerKey(v) : expr4::SortableNumber(v);
}

// A date-time as FoxPro keys it: the day number with the time as its
// fraction, so that keys order by date and time.
std::string DateTimeKey(std::string_view raw) {
  auto *p = reinterpret_cast<const unsigned char *>(raw.data());
  int32_t day = raw.size() >= 8 ? int32_t(rtl::GetLE32(p)) : 0;
  int32_t ms = raw.size() >= 8 ? int32_t(rtl::GetLE32(p + 4)) : 0;
  return expr4::SortableNumber(day > 0 ? day + double(ms) / 86400000.0 : 0);
}

// The key of an evaluated tag expression in the tag's form.
std::string KeyOfValue(Value4 &&v, char type, int len) {
  switch (type) {
  case 'N':
  case 'D':
  case 'I':
    return NumberKey(v.number, type);
  case 'L':
    return v.logical ? "T" : "F";
  default:
    v.text.resize(size_t(len), ' ');
    return std::move(v.text);
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Tag4

TCdxTree &Tag4::Tree() {
  return index_->file_.Tree(header_);
}

const std::string &Tag4::Expression() const {
  return expression_;
}

const std::string &Tag4::Filter() const {
  return filterText_;
}

bool Tag4::Descending() const {
  return descending_;
}

// The key of a record in a tag. A tag on a field alone keys a null value
// below every other (all NUL bytes), as FoxPro puts nulls first, and a
// date-time field on its date and time.
static void RecordKeyInto(const Data4 &data, const Expr4 &e, char type, int len,
                          std::string_view record, long recNo, std::string &key) {
  if (const Field4 *f = e.SoleField()) {
    if (data.IsNullIn(record, *f)) {
      key.assign(size_t(len), '\0');
      return;
    }
    if (type == 'T') {
      key = DateTimeKey(record.substr(std::min(record.size(), size_t(f->offset)), 8));
      return;
    }
  }
  // A key joining character fields (and ASCEND or DESCEND of fields) is read
  // from their bytes, not evaluated.
  if (type == 'C' && e.JoinedFieldsText(record, key)) {
    key.resize(size_t(len), ' ');
    return;
  }
  key = KeyOfValue(e.Evaluate(record, recNo), type, len);
}

static std::string RecordKey(const Data4 &data, const Expr4 &e, char type, int len,
                             std::string_view record, long recNo) {
  std::string key;
  RecordKeyInto(data, e, type, len, record, recNo, key);
  return key;
}

std::string Tag4::KeyOf(std::string_view record, long recNo) const {
  std::string key;
  KeyInto(record, recNo, key);
  return key;
}

void Tag4::KeyInto(std::string_view record, long recNo, std::string &key) const {
  // A tag that cannot be used has no expression to key by (Error says why).
  if (!expr_) {
    key.assign(size_t(keyLen_), '\0');
    return;
  }
  RecordKeyInto(*index_->data_, *expr_, keyType_, keyLen_, record, recNo, key);
}

bool Tag4::Holds(std::string_view record, long recNo) const {
  return !filter_ || filter_->True(record, recNo);
}

bool Tag4::SameOn(std::string_view a, std::string_view b) const {
  return (!expr_ || expr_->SameOn(a, b)) && (!filter_ || filter_->SameOn(a, b));
}

std::string Tag4::SearchKey(std::string_view text, bool &partial) const {
  partial = false;
  switch (keyType_) {
  case 'N':
  case 'I': {
    return NumberKey(rtl::LeadingFloat(text), keyType_);
  }
  case 'D': {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ')
      t.remove_prefix(1);
    return expr4::SortableNumber(double(expr4::JulianFromText(t)));
  }
  case 'T': {
    // "CCYYMMDD", or with the time "CCYYMMDDhh:mm:ss".
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ')
      t.remove_prefix(1);
    long day = expr4::JulianFromText(t);
    int hms[3] = {0, 0, 0};
    for (int k = 0; k < 3 && t.size() >= size_t(10 + 3 * k); ++k) {
      hms[k] = rtl::LeadingInt(t.substr(size_t(8 + 3 * k), 2));
    }
    double seconds = hms[0] * 3600.0 + hms[1] * 60.0 + hms[2];
    return expr4::SortableNumber(day > 0 ? day + seconds / 86400.0 : 0);
  }
  default:
    if (int(text.size()) >= keyLen_)
      return std::string(text.substr(0, size_t(keyLen_)));
    partial = true;
    return std::string(text);
  }
}

void Tag4::SetScope(std::string_view low, std::string_view high) {
  bool partial = false;
  low_ = low.empty() ? std::string() : SearchKey(low, partial);
  high_ = high.empty() ? std::string() : SearchKey(high, partial);
}

void Tag4::ClearScope() {
  low_.clear();
  high_.clear();
}

bool Tag4::InScope(std::string_view key) const {
  if (!low_.empty() && std::memcmp(key.data(), low_.data(), low_.size()) < 0)
    return false;
  if (!high_.empty() && std::memcmp(key.data(), high_.data(), high_.size()) > 0)
    return false;
  return true;
}

// ---------------------------------------------------------------------------
// Index4: opening, creating, rebuilding

Index4::Index4(Data4 &data) : data_(&data) {}

Index4::~Index4() {
  data_->RemoveIndexHook(this);
  try {
    if (file_.Pending() && data_->fd_ >= 0)
      file_.SetTableState(TableState());
    file_.Close();
  } catch (const TCdxError &e) {
    data_->Engine().Error(e4index, e.what());
  }
}

int Index4::Fail(const std::string &text, int code) {
  return data_->Engine().Error(code, text);
}

std::string Index4::ProductionPath(const Data4 &data) {
  const std::string &name = data.FileName();
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.find_last_of('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? name.substr(0, dot)
                         : name;
  // "T.DBF" gets "T.CDX", every other spelling ("T.Dbf", "T.dbf") the
  // lower-case name, as the memo file is named.
  bool upper = base.size() + 1 < name.size();
  for (size_t i = base.size() + 1; upper && i < name.size(); ++i)
    upper = !(name[i] >= 'a' && name[i] <= 'z');
  return base + (upper ? ".CDX" : ".cdx");
}

// A tag whose expressions do not fit the table (other programs keep long
// field names elsewhere) is still listed; it carries the reason instead.
std::unique_ptr<Tag4> Index4::MakeTag(const std::string &name, uint32_t header) {
  TCdxTree &t = file_.Tree(header);
  auto tag = std::unique_ptr<Tag4>(new Tag4());
  tag->index_ = this;
  tag->name_ = name;
  tag->header_ = header;
  tag->expression_ = t.keyExpr;
  tag->filterText_ = t.forExpr;
  tag->keyLen_ = t.keyLen;
  tag->descending_ = t.descending;
  if (t.options & kCdxOptUnique)
    tag->unique_ = data_->Engine().DefaultUnique ? data_->Engine().DefaultUnique : r4uniqueContinue;
  auto unusable = [&](const std::string &why) {
    tag->expr_.reset();
    tag->filter_.reset();
    tag->error_ = "Index tag " + name + " cannot be used: " + why;
    return std::move(tag);
  };
  std::string error;
  tag->expr_ = Expr4::Parse(*data_, t.keyExpr, error);
  if (!tag->expr_)
    return unusable(error);
  if (!t.forExpr.empty()) {
    tag->filter_ = Expr4::Parse(*data_, t.forExpr, error);
    if (!tag->filter_)
      return unusable(error);
    if (tag->filter_->Type() != 'L')
      return unusable("Tag filter is not a condition: " + t.forExpr);
  }
  tag->keyType_ = KeyTypeOf(*tag->expr_);
  if (tag->keyType_ == 'I' && t.keyLen == 8)
    tag->keyType_ = 'N'; // written before integer keys had their own form
  if (tag->keyType_ != 'C' && t.keyLen != KeyLenOf(*tag->expr_, tag->keyType_))
    return unusable("Tag key length does not fit its expression");
  t.pad = BinaryKey(tag->keyType_) ? '\0' : ' ';
  return tag;
}

int Index4::Select(Tag4 *tag) {
  if (tag && !tag->error_.empty())
    return Fail(tag->error_);
  selected_ = tag;
  return 0;
}

void Index4::LoadTags() {
  std::vector<std::unique_ptr<Tag4>> fresh;
  std::string selectedName = selected_ ? selected_->name_ : std::string();
  Tag4 *newSelected = nullptr;
  for (auto &[name, header] : file_.ReadDirectory()) {
    if (name.empty())
      throw TCdxError("Index file is damaged (tag without a name): " + rtl::ShownSystemPath(path_));
    std::unique_ptr<Tag4> tag;
    for (auto &old : tags_)
      if (old && old->name_ == name && old->header_ == header &&
          file_.Tree(header).keyExpr == old->Expression() &&
          file_.Tree(header).forExpr == old->Filter()) {
        tag = std::move(old);
        TCdxTree &t = file_.Tree(header);
        t.pad = BinaryKey(tag->keyType_) ? '\0' : ' ';
        tag->posVersion_ = 0;
        break;
      }
    if (!tag) {
      int keepUnique = -1;
      for (auto &old : tags_)
        if (old && old->name_ == name)
          keepUnique = old->unique_;
      tag = MakeTag(name, header);
      if (keepUnique >= 0 && tag->unique_)
        tag->unique_ = keepUnique;
      if (selected_ && tag->name_ == selectedName) {
        tag->low_ = selected_->low_;
        tag->high_ = selected_->high_;
      }
    }
    if (selected_ && tag->name_ == selectedName)
      newSelected = tag.get();
    fresh.push_back(std::move(tag));
  }
  tags_ = std::move(fresh);
  selected_ = newSelected;
  syncedVersion_ = file_.Generation();
}

void Index4::Sync() {
  if (syncedVersion_ != file_.Generation())
    LoadTags();
  // A mark that is not this opener's, read under the lock: a shared writer
  // holds the write lock while it marks, a batch the table's file lock; a
  // mark with neither is a dead writer's, and the index lacks its change.
  if (!repairing_ && (refused_ || (file_.ForeignMark() && !data_->TableLockedElsewhere())))
    throw TCdxStale();
}

TCdxFile::TTableState Index4::TableState() {
  return TCdxFile::TTableState{uint32_t(data_->RecCount()), data_->ChangeCounter()};
}

std::string Index4::StaleText() const {
  return "Index file was left unfinished by a program that stopped and does not match its "
         "table; " +
         std::string(data_->readOnly_ ? "open the table for writing to rebuild it: "
                                      : "it is rebuilt when the table is free: ") +
         path_;
}

bool Index4::OutOfStep() {
  // This opener's own batch is not out of step, only not yet written.
  if (file_.OwnMark() || file_.HasDirty())
    return false;
  if (file_.MarkSet())
    return true;
  TCdxFile::TTableState stored;
  if (!file_.StoredTableState(stored))
    return false; // written by another program: nothing to compare
  TCdxFile::TTableState now = TableState();
  return stored.count != now.count || stored.changes != now.changes;
}

template <class Op> int Index4::Repaired(const Op &op) {
  for (int round = 0;; ++round) {
    try {
      return op();
    } catch (const TCdxStale &) {
      // Repaired only where no lock is held; once, then the index refuses.
      if (file_.Depth() > 0 || round > 0)
        return Fail(StaleText());
    }
    if (int rc = Repair())
      return rc;
  }
}

int Index4::Repair() {
  if (data_->readOnly_)
    return Fail(StaleText());
  // Other openers' record locks do not stop the repair: none of them
  // changes the table without the index's write lock, which the repair
  // holds, and no file lock (a batch or a rewrite) can start meanwhile.
  if (data_->LockForRepair(false) != 0)
    return Fail(StaleText(), e4lock);
  // A rewrite that stopped after its commit (a repair among them) left its
  // journal: it is finished first, as before any write.
  int rc = data_->FinishLeftRewrite();
  if (rc < 0) {
    data_->UnlockAfterRepair();
    return rc;
  }
  repairing_ = true;
  try {
    CdxWriteScope scope(file_);
    Sync();
    if (OutOfStep())
      rc = RebuildLocked();
    if (rc == 0)
      refused_ = false;
  } catch (const TCdxError &e) {
    rc = Fail(e.what());
  }
  repairing_ = false;
  data_->UnlockAfterRepair();
  return rc;
}

int Index4::RebuildLocked() {
  std::vector<TagDef> defs;
  for (auto &t : tags_)
    defs.push_back(TagDef{t->name_, t->Expression(), t->Filter(), t->unique_, t->Descending()});
  TBuildPlan plan;
  const TCdxFile::TTableState state = TableState();
  if (int rc = Plan(defs, plan))
    return rc;
  if (int rc = Gather(plan, defs, data_->NativeFileName(), long(state.count)))
    return rc;
  // Built beside and copied over in place under the write lock this opener
  // holds; the journal lets the next opener finish the copy if it stops.
  const std::string native = rtl::NativeFileName(path_);
  const std::string &table = data_->NativeFileName();
  std::string error;
  TCdxFile::Build(TFileSwap::NewPath(native), plan.tags, file_.Counter() + 1, state);
  int rc = TFileSwap::SyncNew(native, error);
  if (rc == 0)
    rc = TFileSwap::Commit(table, {{'I', native}}, error);
  if (rc != 0) {
    TFileSwap::Discard({{'I', native}});
    return Fail(error, rc);
  }
  file_.ReplaceFrom(TFileSwap::NewPath(native));
  io::RemoveFile(TFileSwap::JournalPath(table).c_str());
  TFileSwap::Discard({{'I', native}});
  LoadTags();
  return 0;
}

std::unique_ptr<Index4> Index4::Open(Data4 &data, const std::string &path) {
  std::unique_ptr<Index4> idx(new Index4(data));
  idx->path_ = path;
  try {
    idx->file_.Open(rtl::NativeFileName(path), data.Engine().ReadOnly, data.IsExclusive());
    {
      CdxReadScope scope(idx->file_);
      idx->LoadTags();
    }
    if (idx->RecoverIfMarked() != 0)
      return nullptr;
  } catch (const TCdxError &e) {
    idx->Fail(e.what());
    return nullptr;
  }
  data.AddIndexHook(idx.get());
  return idx;
}

int Index4::RecoverIfMarked() {
  bool suspect = false;
  {
    CdxReadScope scope(file_);
    suspect = OutOfStep() && !data_->TableLockedElsewhere(); // else a batch is being written
  }
  // An index that cannot be repaired now is refused, with the reason
  // pending, while the table stays readable; every use tries again.
  if (suspect && Repair() != 0)
    refused_ = true;
  return 0;
}

std::unique_ptr<Index4> Index4::Create(Data4 &data, const std::string &path,
                                       const std::vector<TagDef> &tags) {
  std::unique_ptr<Index4> idx(new Index4(data));
  idx->file_.Close();
  if (idx->Rebuild(tags, path) != 0)
    return nullptr;
  data.AddIndexHook(idx.get());
  // Other programs open the production index only when the flag says so.
  if (path == ProductionPath(data) && data.SetProductionIndexFlag(true) < 0)
    return nullptr;
  return idx;
}

std::vector<TagDef> Index4::Definitions() {
  std::vector<TagDef> defs;
  for (auto &t : Tags())
    defs.push_back(TagDef{t->name_, t->Expression(), t->Filter(), t->unique_, t->Descending()});
  return defs;
}

const std::vector<std::unique_ptr<Tag4>> &Index4::Tags() {
  Repaired([&] {
    try {
      CdxReadScope scope(file_);
      Sync();
    } catch (const TCdxError &e) {
      return Fail(e.what());
    }
    return 0;
  });
  return tags_;
}

Tag4 *Index4::Tag(std::string_view name) {
  std::string want = UpperName(name);
  for (auto &t : Tags())
    if (t->name_ == want)
      return t.get();
  return nullptr;
}

int Index4::Reindex() {
  return Rebuild(Definitions(), path_);
}

int Index4::Plan(const std::vector<TagDef> &defs, TBuildPlan &plan) {
  for (const TagDef &d : defs) {
    std::string name = UpperName(d.name);
    if (name.empty() || name.size() > 10)
      return Fail("Invalid tag name: " + d.name, e4tagName);
    for (auto &b : plan.tags)
      if (b.name == name)
        return Fail("Duplicate tag name: " + d.name, e4tagName);
    std::string error;
    auto e = Expr4::Parse(*data_, d.expression, error);
    if (!e)
      return Fail(error, e4expr);
    std::unique_ptr<Expr4> f;
    if (!d.filter.empty()) {
      f = Expr4::Parse(*data_, d.filter, error);
      if (!f)
        return Fail(error, e4expr);
      if (f->Type() != 'L')
        return Fail("Tag filter is not a condition: " + d.filter, e4expr);
    }
    TCdxFile::TBuildTag b;
    b.name = name;
    char type = KeyTypeOf(*e);
    b.tree.keyLen = KeyLenOf(*e, type);
    if (b.tree.keyLen < 1 || b.tree.keyLen > kCdxMaxKey)
      return Fail("Tag key length must be 1 to 240: " + d.expression, e4index);
    b.tree.pad = BinaryKey(type) ? '\0' : ' ';
    b.tree.options =
        uint8_t(kCdxOptCompact | (d.unique ? kCdxOptUnique : 0) | (f ? kCdxOptFor : 0));
    b.tree.descending = d.descending;
    b.tree.keyExpr = d.expression;
    b.tree.forExpr = d.filter;
    plan.tags.push_back(std::move(b));
    plan.exprs.push_back(std::move(e));
    plan.filters.push_back(std::move(f));
    plan.types.push_back(type);
  }
  return 0;
}

int Index4::Gather(TBuildPlan &plan, const std::vector<TagDef> &defs, const std::string &table,
                   long count) {
  // Keys of every record, read straight from the table file in large blocks
  // (this opener's held writes first).
  if (int rc = data_->WriteHeld())
    return rc;
  auto &build = plan.tags;
  int width = data_->RecWidth();
  int fd = open(table.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Fail("Cannot read table: " + rtl::ShownSystemPath(data_->FileName()));
  const long chunk = std::max(1L, (1L << 20) / std::max(width, 1));
  std::string buf;
  bool readOk = true;
  for (long first = 1; first <= count && readOk; first += chunk) {
    long n = std::min(chunk, count - first + 1);
    buf.resize(size_t(n) * size_t(width));
    if (!io::PReadAll(fd, buf.data(), buf.size(),
                      int64_t(data_->HeaderLength()) + int64_t(first - 1) * width)) {
      readOk = false;
      break;
    }
    for (long i = 0; i < n; ++i) {
      std::string_view rec(buf.data() + size_t(i) * size_t(width), size_t(width));
      long recNo = first + i;
      for (size_t k = 0; k < build.size(); ++k) {
        if (plan.filters[k] && !plan.filters[k]->True(rec, recNo))
          continue;
        std::string key =
            RecordKey(*data_, *plan.exprs[k], plan.types[k], build[k].tree.keyLen, rec, recNo);
        build[k].entries.push_back(TCdxEntry{std::move(key), uint32_t(recNo)});
      }
    }
  }
  close(fd);
  if (!readOk)
    return Fail("Cannot read table: " + rtl::ShownSystemPath(data_->FileName()));
  for (size_t k = 0; k < build.size(); ++k) {
    auto &es = build[k].entries;
    std::sort(es.begin(), es.end(), [](const TCdxEntry &a, const TCdxEntry &b) {
      int c = a.key.compare(b.key);
      return c != 0 ? c < 0 : a.rec < b.rec;
    });
    if (defs[k].unique)
      es.erase(std::unique(es.begin(), es.end(),
                           [](const TCdxEntry &a, const TCdxEntry &b) { return a.key == b.key; }),
               es.end());
  }
  return 0;
}

int Index4::Rebuild(const std::vector<TagDef> &defs, const std::string &path) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  if (data_->readOnly_)
    return Fail("Table is open read-only: " + rtl::ShownSystemPath(data_->FileName()), e4write);
  TBuildPlan plan;
  if (int rc = Plan(defs, plan))
    return rc;
  // No record changes while the keys are read; the old file serves readers
  // until the new one is complete beside it.
  if (int rc = data_->LockForRewrite(); rc != 0)
    return rc < 0
               ? rc
               : Fail("Cannot lock table for reindex: " + rtl::ShownSystemPath(data_->FileName()),
                      e4lock);
  int rc = Gather(plan, defs, data_->NativeFileName(), data_->RecCount());
  if (rc == 0)
    rc = Install(plan, path);
  data_->UnlockAfterRewrite();
  if (rc != 0)
    return rc;
  for (const TagDef &d : defs)
    if (Tag4 *t = Tag(d.name))
      t->unique_ = d.unique;
  return 0;
}

int Index4::Install(TBuildPlan &plan, const std::string &path) {
  const std::string native = rtl::NativeFileName(path);
  const std::string &table = data_->NativeFileName();
  int rc = 0;
  std::string error;
  try {
    TCdxFile::Build(TFileSwap::NewPath(native), plan.tags, TCdxFile::CounterOf(native) + 1,
                    TableState());
    if ((rc = TFileSwap::SyncNew(native, error)) == 0)
      rc = TFileSwap::Replace(table, TSwapTarget{'I', native}, error);
    if (rc != 0) {
      Fail(error, rc);
    } else {
      if (file_.IsOpen() && file_.Path() == native)
        file_.Reload();
      else
        file_.Open(native, data_->Engine().ReadOnly, data_->IsExclusive());
      path_ = path;
      CdxReadScope scope(file_);
      LoadTags();
    }
  } catch (const TCdxError &e) {
    rc = Fail(e.what());
  }
  if (rc != 0 && !TFileSwap::Pending(table))
    TFileSwap::Discard({{'I', native}});
  return rc;
}

int Index4::BuildBeside(Data4 &, const std::string &newTable, long count,
                        std::vector<TSwapTarget> &files) {
  std::vector<TagDef> defs = Definitions();
  TBuildPlan plan;
  if (int rc = Plan(defs, plan))
    return rc;
  if (int rc = Gather(plan, defs, newTable, count))
    return rc;
  const std::string native = rtl::NativeFileName(path_);
  std::string error;
  try {
    TCdxFile::Build(TFileSwap::NewPath(native), plan.tags, TCdxFile::CounterOf(native) + 1,
                    TCdxFile::TTableState{uint32_t(count), data_->ChangeCounter()});
  } catch (const TCdxError &e) {
    return Fail(e.what());
  }
  if (int rc = TFileSwap::SyncNew(native, error)) {
    TFileSwap::Discard({{'I', native}});
    return Fail(error, rc);
  }
  files.push_back(TSwapTarget{'I', native});
  return 0;
}

void Index4::Reload() {
  try {
    file_.Reload();
    CdxReadScope scope(file_);
    LoadTags();
  } catch (const TCdxError &e) {
    Fail(e.what());
  }
}

int Index4::Flush() {
  if (!file_.Pending())
    return 0;
  try {
    CdxWriteScope scope(file_);
    // A batch commits here: its records and their memos reach the disk
    // before the index says it agrees with them (the one sync a batch
    // costs).
    if (!WriteNow() && !data_->SyncToDisk())
      return Fail("Cannot write table: " + rtl::ShownSystemPath(data_->FileName()), e4write);
    file_.SetTableState(TableState());
    file_.Flush();
  } catch (const TCdxError &e) {
    return Fail(e.what());
  }
  return 0;
}

int Index4::Check() {
  return Repaired([&] {
    try {
      CdxReadScope scope(file_);
      Sync();
      file_.CheckStructure();
    } catch (const TCdxError &e) {
      return Fail(e.what());
    }
    return 0;
  });
}

bool Index4::WriteNow() const {
  return !data_->IsExclusive() && !data_->IsFileLocked();
}

// ---------------------------------------------------------------------------
// Keeping the tags up to date

bool Index4::KeepsEveryEntry(std::string_view oldRecord, std::string_view newRecord) const {
  // As RecordWritten decides that a tag is left as it is.
  return std::all_of(tags_.begin(), tags_.end(), [&](const auto &t) {
    return t->error_.empty() && t->SameOn(oldRecord, newRecord);
  });
}

int Index4::ChangeStarting(Data4 &data) {
  for (int round = 0;; ++round) {
    try {
      file_.BeginWrite(!WriteNow());
    } catch (const TCdxError &e) {
      return Fail(e.what());
    }
    // Under the write lock and a table lock, a mark not this opener's is a
    // dead writer's: the index is repaired before this change touches it,
    // so the change's own flush never clears that mark.
    if (repairing_ || (!refused_ && !file_.ForeignMark()))
      break;
    file_.EndWrite();
    if (round > 0)
      return Fail(StaleText());
    if (int rc = Repair())
      return rc;
  }
  try {
    if (WriteNow() && data.rewriteStarting_ && !repairing_) {
      // A rewrite that leaves every tag's entries as they are cannot put the
      // index out of step with the table: it sets no mark, and the flush
      // that ends it stores the table's new state. A writer that dies
      // before that leaves the index right for the records and a state
      // that differs from the table's, which the next opener rebuilds.
      Sync();
      if (KeepsEveryEntry(data.diskRecord_, data.record_))
        file_.OweTableState();
      else
        file_.MarkChanging();
    } else {
      file_.MarkChanging();
      Sync();
    }
  } catch (const TCdxError &e) {
    file_.EndWrite();
    return Fail(e.what());
  } catch (const TCdxStale &) {
    file_.EndWrite();
    return Fail(StaleText());
  }
  return 0;
}

void Index4::DropChanges() {
  try {
    file_.Reload();
  } catch (const TCdxError &) {
    // The file cannot even be read again: the next call reports it.
  }
}

int Index4::ChangeWritten(Data4 &) {
  if (!WriteNow())
    return 0; // the batch is written when it ends
  try {
    // The counter as this change left it, under the index's write lock.
    const long count = data_->countCurrent_ ? data_->recCount_ : data_->RecCount();
    file_.SetTableState(TCdxFile::TTableState{uint32_t(count), data_->changes_});
    file_.Flush();
  } catch (const TCdxError &e) {
    // Nothing half-done stays cached; the mark stays on disk, so the index
    // is rebuilt, and the table takes the change back.
    DropChanges();
    return Fail(e.what());
  }
  return 0;
}

void Index4::ChangeEnded(Data4 &) {
  try {
    if (WriteNow() && file_.Pending()) {
      file_.SetTableState(TableState());
      file_.Flush();
    }
  } catch (const TCdxError &e) {
    Fail(e.what());
    DropChanges();
  }
  file_.EndWrite();
}

int Index4::CheckWrite(Data4 &, long recNo, std::string_view oldRecord,
                       std::string_view newRecord) {
  // A tag that cannot be kept up to date refuses every write.
  for (auto &t : tags_)
    if (!t->error_.empty())
      return Fail(t->error_);
  auto refuses = [](int mode) { return mode == r4unique || mode == e4unique; };
  bool any = refuses(data_->Engine().DefaultUnique);
  for (auto &t : tags_)
    any = any || refuses(t->unique_);
  if (!any)
    return 0; // no tag turns a record away
  try {
    CdxReadScope scope(file_);
    Sync();
    for (auto &t : tags_) {
      if (!refuses(t->unique_))
        continue;
      if (!t->Holds(newRecord, recNo))
        continue;
      std::string key = t->KeyOf(newRecord, recNo);
      if (!oldRecord.empty() && t->Holds(oldRecord, recNo) && t->KeyOf(oldRecord, recNo) == key)
        continue;
      if (file_.ContainsKey(t->Tree(), key))
        return t->unique_;
    }
  } catch (const TCdxError &e) {
    return Fail(e.what());
  } catch (const TCdxStale &) {
    return Fail(StaleText());
  }
  return 0;
}

int Index4::RecordWritten(Data4 &, long recNo, std::string_view oldRecord,
                          std::string_view newRecord) {
  try {
    CdxWriteScope scope(file_, !WriteNow());
    Sync();
    for (auto &t : tags_) {
      if (!t->error_.empty())
        continue; // cannot be kept; CheckWrite refuses writes while it is there
      if (!oldRecord.empty() && t->SameOn(oldRecord, newRecord))
        continue;
      bool oldIn = !oldRecord.empty() && t->Holds(oldRecord, recNo);
      bool newIn = t->Holds(newRecord, recNo);
      // Kept from record to record: a key allocates nothing.
      std::string &oldKey = oldKey_, &newKey = newKey_;
      if (oldIn)
        t->KeyInto(oldRecord, recNo, oldKey);
      if (newIn)
        t->KeyInto(newRecord, recNo, newKey);
      if (oldIn && newIn && oldKey == newKey)
        continue;
      TCdxTree &tree = t->Tree();
      if (oldIn)
        file_.Remove(tree, oldKey, uint32_t(recNo));
      if (newIn && t->unique_)
        file_.InsertUnlessHeld(tree, newKey, uint32_t(recNo));
      else if (newIn)
        file_.Insert(tree, newKey, uint32_t(recNo));
    }
  } catch (const TCdxError &e) {
    DropChanges();
    return Fail(e.what());
  } catch (const TCdxStale &) {
    return Fail(StaleText());
  }
  return 0;
}

void Index4::TablePacked(Data4 &) {
  Reload();
}

void Index4::TableZapped(Data4 &) {
  Reload();
}

// ---------------------------------------------------------------------------
// Navigation

TCdxPos Index4::Step(Tag4 &tag, TCdxPos p, int dir) {
  bool forward = (dir > 0) != tag.Tree().descending;
  return forward ? file_.Next(tag.Tree(), p) : file_.Prev(tag.Tree(), p);
}

// True when the entry at p may be landed on; rc is set to 1 when the walk
// has to stop there (end of the tag or of the scope).
bool Index4::Acceptable(Tag4 &tag, TCdxPos p, int &rc) {
  rc = 0;
  if (!p.Valid() || !tag.InScope(file_.KeyAt(tag.Tree(), p))) {
    rc = 1;
    return false;
  }
  long rec = long(file_.RecAt(tag.Tree(), p));
  int goRc = data_->Go(rec);
  if (goRc != 0) {
    rc = goRc < 0 ? goRc
                  : Fail("Index points past the end of the table: " + rtl::ShownSystemPath(path_));
    return false;
  }
  if (data_->Engine().SkipDeleted && data_->Deleted())
    return false;
  return true;
}

int Index4::Land(Tag4 &tag, TCdxPos p, int dir) {
  // A sound tag holds each record once: passing more entries than the table
  // has records means the node chain runs in a circle.
  long limit = data_->recCount_ + 2;
  bool counted = false;
  for (long passed = 0;; ++passed) {
    if (passed > limit && !counted) {
      limit = data_->RecCount() + 2; // the count may have grown meanwhile
      counted = true;
    }
    if (passed > limit)
      throw TCdxError("Index file is damaged (node chain loops): " + rtl::ShownSystemPath(path_));
    int rc = 0;
    if (Acceptable(tag, p, rc)) {
      tag.pos_ = p;
      tag.posVersion_ = file_.Version();
      tag.posRec_ = data_->RecNo();
      return 0;
    }
    if (rc != 0)
      return rc;
    p = Step(tag, p, dir);
  }
}

TCdxPos Index4::Locate(Tag4 &tag, bool &exact) {
  exact = false;
  if (tag.pos_.Valid() && tag.posVersion_ == file_.Version() && tag.posRec_ == data_->RecNo()) {
    exact = true;
    return tag.pos_;
  }
  long rec = data_->RecNo();
  if (data_->Eof() || rec < 1)
    return TCdxPos();
  std::string key = tag.KeyOf(data_->Record(), rec);
  TCdxPos p = file_.LowerBound(tag.Tree(), key, uint32_t(rec));
  exact =
      p.Valid() && file_.RecAt(tag.Tree(), p) == uint32_t(rec) && file_.KeyAt(tag.Tree(), p) == key;
  return p;
}

namespace {
// The first entry of a tag in the given direction: +1 top, -1 bottom.
TCdxPos CdxEnd(TCdxFile &f, TCdxTree &t, const std::string &low, const std::string &high, int dir) {
  bool fromLow = (dir > 0) != t.descending;
  if (fromLow) {
    if (low.empty())
      return f.First(t);
    std::string probe = low;
    probe.resize(size_t(t.keyLen), '\0');
    return f.LowerBound(t, probe, 0);
  }
  if (high.empty())
    return f.Last(t);
  std::string probe = high;
  probe.resize(size_t(t.keyLen), '\xFF');
  TCdxPos p = f.LowerBound(t, probe, 0xFFFFFFFFu);
  return p.Valid() ? f.Prev(t, p) : f.Last(t);
}
} // namespace

int Index4::RetryLocked(const std::function<int()> &op) {
  forceLocked_ = true;
  int rc;
  try {
    rc = op();
  } catch (...) {
    forceLocked_ = false;
    throw;
  }
  forceLocked_ = false;
  return rc;
}

template <class Move, class Again> int Index4::Navigate(const Move &move, const Again &again) {
  if (!selected_)
    return move(); // record order does not read the index
  try {
    CdxNavScope scope(file_, forceLocked_);
    Sync();
    return move();
  } catch (const TCdxRetry &) {
    if (file_.Depth() > 0)
      throw;
    return RetryLocked(again);
  } catch (const TCdxError &e) {
    return Fail(e.what());
  } catch (const TCdxStale &) {
    if (file_.Depth() > 0 || repairTried_)
      return Fail(StaleText());
  }
  // Repaired, then the whole move once more.
  if (int rc = Repair())
    return rc;
  repairTried_ = true;
  int rc = again();
  repairTried_ = false;
  return rc;
}

int Index4::Top() {
  return GoEnd(1);
}

int Index4::Bottom() {
  return GoEnd(-1);
}

int Index4::GoEnd(int dir) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  return data_->Stable([&] { return GoEndRead(dir); });
}

int Index4::GoEndRead(int dir) {
  return Navigate(
      [&]() -> int {
        if (!selected_)
          return dir > 0 ? data_->Top() : data_->Bottom();
        Tag4 *tag = selected_;
        TCdxPos p = CdxEnd(file_, tag->Tree(), tag->low_, tag->high_, dir);
        int rc = Land(*tag, p, dir);
        if (rc == 1) {
          data_->GoEof();
          data_->bof_ = true;
          return r4eof;
        }
        return rc;
      },
      [&] { return GoEndRead(dir); });
}

int Index4::Skip(long n) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  data_->appending_ = false;
  return data_->Stable([&] { return SkipRead(n); });
}

int Index4::SkipRead(long n) {
  // Back where the move began, with the record in hand, before it is made
  // again: the step goes on from that record's key.
  data_->KeepPlace(moveStart_);
  return Navigate([&]() -> int { return selected_ ? SkipOnTag(*selected_, n) : data_->Skip(n); },
                  [&] {
                    data_->BackTo(moveStart_);
                    return SkipRead(n);
                  });
}

int Index4::SkipOnTag(Tag4 &tag, long n) {
  if (n == 0)
    return data_->Eof() ? r4eof : 0;
  int dir = n > 0 ? 1 : -1;
  long steps = n > 0 ? n : -n;
  if (data_->RecNo() < 1 && !data_->Eof()) {
    int rc = Top();
    if (rc != 0)
      return rc;
    if (--steps == 0 || dir < 0)
      return dir < 0 ? r4bof : 0;
  }
  if (!data_->Eof()) {
    bool exact = false;
    TCdxPos p = Locate(tag, exact);
    return StepOnTag(tag, p, exact, dir, steps);
  }
  if (dir > 0)
    return r4eof;
  int rc = Land(tag, CdxEnd(file_, tag.Tree(), tag.low_, tag.high_, -1), -1);
  if (rc == 1) {
    data_->GoEof();
    data_->bof_ = true;
    return r4bof;
  }
  if (rc != 0 || --steps == 0)
    return rc;
  return StepOnTag(tag, tag.pos_, true, dir, steps);
}

int Index4::StepOnTag(Tag4 &tag, TCdxPos p, bool exact, int dir, long steps) {
  for (long i = 0; i < steps; ++i) {
    TCdxPos next;
    if (exact) {
      next = Step(tag, p, dir);
    } else {
      // p is the storage successor of where the record would be.
      bool forward = (dir > 0) != tag.Tree().descending;
      next = forward ? p : (p.Valid() ? file_.Prev(tag.Tree(), p) : file_.Last(tag.Tree()));
    }
    int rc = Land(tag, next, dir);
    if (rc == 1) {
      if (dir > 0) {
        data_->GoEof();
        return r4eof;
      }
      // Stays on the first record of the tag order, as at the table's top.
      Top();
      data_->bof_ = true;
      return r4bof;
    }
    if (rc != 0)
      return rc;
    p = tag.pos_;
    exact = true;
  }
  return 0;
}

int Index4::SeekKey(Tag4 &tag, std::string_view key, size_t len) {
  TCdxTree &t = tag.Tree();
  // Kept from seek to seek: one per unit of a batch allocates nothing.
  std::string &probe = seekProbe_;
  probe.assign(key.data(), len);
  TCdxPos p;
  if (!t.descending) {
    probe.resize(size_t(t.keyLen), '\0');
    // A walk in key order seeks the entry after the one it stands on: when
    // the tag's place sorts before the key and the next entry does not,
    // that next entry is where the tree would lead, without descending.
    if (tag.pos_.Valid() && tag.posVersion_ == file_.Version() && !data_->Eof() &&
        tag.posRec_ == data_->RecNo() &&
        std::memcmp(file_.KeyAt(t, tag.pos_).data(), key.data(), len) < 0) {
      const TCdxPos next = file_.Next(t, tag.pos_);
      if (next.Valid() && std::memcmp(file_.KeyAt(t, next).data(), key.data(), len) >= 0)
        p = next;
    }
    if (!p.Valid())
      p = file_.LowerBound(t, probe, 0);
  } else {
    probe.resize(size_t(t.keyLen), '\xFF');
    p = file_.LowerBound(t, probe, 0xFFFFFFFFu);
    p = p.Valid() ? file_.Prev(t, p) : file_.Last(t);
  }
  int rc = Land(tag, p, 1);
  if (rc == 1) {
    data_->GoEof(false);
    return r4eof;
  }
  if (rc != 0)
    return rc;
  std::string_view found = file_.KeyAt(t, tag.pos_);
  return std::memcmp(found.data(), key.data(), len) == 0 ? r4success : r4after;
}

int Index4::Seek(std::string_view text) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  return data_->Stable([&] { return SeekRead(text); });
}

int Index4::SeekRead(std::string_view text) {
  return Navigate(
      [&]() -> int {
        if (!selected_)
          return Fail("No tag is selected for the seek: " + rtl::ShownSystemPath(data_->FileName()),
                      e4tagName);
        // A character key is the text itself, cut to the key's length.
        if (!BinaryKey(selected_->KeyType())) {
          const std::string_view key = text.substr(0, size_t(selected_->KeyLen()));
          return SeekKey(*selected_, key, key.size());
        }
        bool partial = false;
        std::string key = selected_->SearchKey(text, partial);
        return SeekKey(*selected_, key, key.size());
      },
      [&] { return SeekRead(text); });
}

int Index4::SeekDouble(double v) {
  if (selected_ && BinaryKey(selected_->keyType_)) {
    if (int rc = data_->FlushRecord(); rc < 0)
      return rc;
    return data_->Stable([&] {
      return Navigate(
          [&] {
            std::string key = NumberKey(v, selected_->keyType_);
            return SeekKey(*selected_, key, key.size());
          },
          [&] { return SeekDouble(v); });
    });
  }
  return Seek(expr4::NumberText(v, 20, 6));
}

int Index4::SeekNext(std::string_view text) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  return data_->Stable([&] { return SeekNextRead(text); });
}

int Index4::SeekNextRead(std::string_view text) {
  data_->KeepPlace(moveStart_);
  return Navigate(
      [&]() -> int {
        if (!selected_)
          return Fail("No tag is selected for the seek: " + rtl::ShownSystemPath(data_->FileName()),
                      e4tagName);
        Tag4 &tag = *selected_;
        bool partial = false;
        std::string key = tag.SearchKey(text, partial);
        bool exact = false;
        TCdxPos p = Locate(tag, exact);
        if (!exact || !Prefixed(file_.KeyAt(tag.Tree(), p), key))
          return SeekKey(tag, key, key.size());
        int rc = Land(tag, Step(tag, p, 1), 1);
        if (rc == 1) {
          data_->GoEof();
          return r4eof;
        }
        if (rc != 0)
          return rc;
        return Prefixed(file_.KeyAt(tag.Tree(), tag.pos_), key) ? r4success : r4after;
      },
      [&] {
        data_->BackTo(moveStart_);
        return SeekNextRead(text);
      });
}

Tag4 *Index4::SyncedTag(const std::string &name) {
  Sync();
  for (auto &t : tags_)
    if (t->name_ == name)
      return t.get();
  return nullptr;
}

int Index4::FirstRecordsByPrefix(Tag4 &tag, size_t prefixLen, std::vector<TKeyPrefixFirst> &out) {
  out.clear();
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  const std::string name = tag.name_; // the tag may be read anew below
  return data_->Stable(
      [&] { return Repaired([&] { return FirstRecordsByName(name, prefixLen, out); }); });
}

int Index4::FirstRecordsByName(const std::string &name, size_t prefixLen,
                               std::vector<TKeyPrefixFirst> &out) {
  out.clear();
  try {
    CdxReadScope scope(file_);
    Tag4 *found = SyncedTag(name);
    if (!found)
      return Fail("Index tag not found: " + name, e4tagName);
    TCdxTree &tree = found->Tree();
    prefixLen = std::min(prefixLen, size_t(tree.keyLen));
    // Counted under the index lock: an appender counts its record before it
    // indexes it, so every entry names a counted record.
    const long count = data_->RecCount();
    // Every prefix with its records (prefix i's are recs[starts[i]] up to
    // the next prefix's start), gathered in key order.
    std::vector<std::string> prefixes;
    std::vector<size_t> starts;
    std::vector<long> recs;
    long entries = 0;
    for (TCdxPos p = file_.First(tree); p.Valid(); p = file_.Next(tree, p)) {
      // A tag holds each record once at most, so more entries than records
      // is a chain of nodes that loops.
      uint32_t rec = file_.RecAt(tree, p);
      if (++entries > count || rec < 1 || long(rec) > count)
        return Fail("Index file is damaged (entries do not match the table): " +
                    rtl::ShownSystemPath(path_));
      std::string_view key = file_.KeyAt(tree, p).substr(0, prefixLen);
      if (prefixes.empty() || key != prefixes.back()) {
        prefixes.emplace_back(key);
        starts.push_back(recs.size());
      }
      recs.push_back(long(rec));
    }
    starts.push_back(recs.size());
    // Each prefix's records in rising numbers; round n asks the n-th of
    // every prefix not yet settled. Mostly the lowest is live, so one round
    // settles nearly all, its deleted marks read in stretches.
    std::vector<long> firsts(prefixes.size(), 0);
    std::vector<size_t> open(prefixes.size());
    for (size_t i = 0; i < prefixes.size(); ++i) {
      open[i] = i;
      std::sort(recs.begin() + std::ptrdiff_t(starts[i]),
                recs.begin() + std::ptrdiff_t(starts[i + 1]));
    }
    std::vector<std::pair<long, size_t>> asked;
    std::vector<long> askedRecs;
    std::vector<char> deleted;
    for (size_t round = 0; !open.empty(); ++round) {
      asked.clear();
      for (size_t i : open)
        if (starts[i] + round < starts[i + 1])
          asked.emplace_back(recs[starts[i] + round], i);
      std::sort(asked.begin(), asked.end());
      askedRecs.clear();
      for (const auto &[rec, i] : asked)
        askedRecs.push_back(rec);
      if (int rc = data_->ReadDeletedMarks(askedRecs, deleted))
        return rc;
      open.clear();
      for (size_t k = 0; k < asked.size(); ++k)
        if (deleted[k])
          open.push_back(asked[k].second);
        else
          firsts[asked[k].second] = asked[k].first;
    }
    for (size_t i = 0; i < prefixes.size(); ++i)
      if (firsts[i] != 0)
        out.push_back(TKeyPrefixFirst{std::move(prefixes[i]), firsts[i]});
    return 0;
  } catch (const TCdxError &e) {
    return Fail(e.what());
  }
}

int Index4::RecordsByPrefix(Tag4 &tag, std::string_view text, TKeyedRecords &out) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  const std::string name = tag.name_; // the tag may be read anew below
  return data_->Stable([&] { return Repaired([&] { return RecordsByName(name, text, out); }); });
}

int Index4::RecordNumbersByPrefix(Tag4 &tag, std::string_view text, TKeyedRecords &out) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  const std::string name = tag.name_;
  return data_->Stable(
      [&] { return Repaired([&] { return RecordsByName(name, text, out, false); }); });
}

int Index4::RecordOrderByPrefix(Tag4 &tag, std::string_view text, std::vector<long> &out) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  const std::string name = tag.name_;
  TKeyedRecords listed;
  listed.recNos.swap(out); // its room kept
  const int rc = data_->Stable(
      [&] { return Repaired([&] { return RecordsByName(name, text, listed, false, false); }); });
  out.swap(listed.recNos);
  return rc;
}

int Index4::RecordsByName(const std::string &name, std::string_view text, TKeyedRecords &out,
                          bool images, bool keys) {
  // Emptied with the room it had kept: a walk lists period after period.
  out.keyLen = out.recLen = 0;
  out.keys.clear();
  out.images.clear();
  out.recNos.clear();
  out.listed = TListedState();
  try {
    CdxReadScope scope(file_);
    Tag4 *found = SyncedTag(name);
    if (!found)
      return Fail("Index tag not found: " + name, e4tagName);
    Tag4 &tag = *found;
    TCdxTree &tree = tag.Tree();
    bool partial = false;
    const std::string prefix = BinaryKey(tag.KeyType())
                                   ? tag.SearchKey(text, partial)
                                   : std::string(text.substr(0, size_t(tag.KeyLen())));
    out.keyLen = size_t(tree.keyLen);
    out.recLen = size_t(data_->RecWidth());
    // Before any record is read: a write counted after it is told apart.
    const uint32_t changes = data_->ChangeCounter();
    // Counted under the index lock, as FirstRecordsByName does.
    const long count = data_->RecCount();
    std::string probe = prefix;
    probe.resize(size_t(tree.keyLen), '\0');
    // A listing of the whole tag takes about every record: room for them
    // all at once.
    if (prefix.empty() && count > 0) {
      if (keys)
        out.keys.reserve(size_t(count) * out.keyLen);
      out.recNos.reserve(size_t(count));
    }
    long entries = 0;
    const size_t keyLen = out.keyLen;
    // A leaf at a time: the keys taken, side by side in the leaf as in the
    // listing, go over in one copy.
    bool past = false;
    for (TCdxPos p = file_.LowerBound(tree, probe, 0); p.Valid() && !past;
         p = file_.PastRun(tree, p)) {
      const TCdxRun run = file_.RunAt(tree, p);
      int taken = 0; // the first of the keys taken and not yet copied
      int k = 0;
      for (; k < run.count; ++k) {
        const std::string_view key(run.keys + size_t(k) * keyLen, keyLen);
        if (!prefix.empty() && !Prefixed(key, prefix)) {
          past = true;
          break;
        }
        const uint32_t rec = run.recs[k];
        if (++entries > count || rec < 1 || long(rec) > count) {
          if (keys)
            out.keys.append(run.keys + size_t(taken) * keyLen, size_t(k - taken) * keyLen);
          return Fail("Index file is damaged (entries do not match the table): " +
                      rtl::ShownSystemPath(path_));
        }
        if (!tag.InScope(key)) {
          if (keys)
            out.keys.append(run.keys + size_t(taken) * keyLen, size_t(k - taken) * keyLen);
          taken = k + 1;
          continue;
        }
        out.recNos.push_back(long(rec));
      }
      if (keys)
        out.keys.append(run.keys + size_t(taken) * keyLen, size_t(k - taken) * keyLen);
    }
    // Entries of equal keys are stored in record order, so a descending
    // tag's order is the stored one backwards.
    if (tree.descending) {
      std::reverse(out.recNos.begin(), out.recNos.end());
      std::string reversed(out.keys.size(), '\0');
      for (size_t i = 0, n = out.keys.size() / std::max<size_t>(1, out.keyLen); i < n; ++i)
        reversed.replace(i * out.keyLen, out.keyLen, out.keys, (n - 1 - i) * out.keyLen,
                         out.keyLen);
      out.keys.swap(reversed);
    }
    if (!images)
      return 0;
    return ReadListedImages(out, changes);
  } catch (const TCdxError &e) {
    return Fail(e.what());
  }
}

int Index4::ReadListedImages(TKeyedRecords &out, uint32_t changes) {
  // Read in rising record numbers, handed back in the tag's order. A
  // table written in key order has its entries in record order already,
  // and a stretch of records without a gap is read as it lies.
  const size_t n = out.recNos.size();
  out.images.resize(n * out.recLen);
  if (std::is_sorted(out.recNos.begin(), out.recNos.end())) {
    const bool whole = n > 0 && out.recNos[n - 1] - out.recNos[0] == long(n - 1);
    if (int rc = whole && data_->heldRecords_.empty()
                     ? data_->ReadRecordStretch(out.recNos[0], n, out.images.data())
                     : data_->ReadRecordRuns(out.recNos, [&](size_t k, const char *image) {
                         std::memcpy(out.images.data() + k * out.recLen, image, out.recLen);
                       }))
      return rc;
  } else {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return out.recNos[a] < out.recNos[b]; });
    std::vector<long> rising(n);
    for (size_t i = 0; i < n; ++i)
      rising[i] = out.recNos[order[i]];
    if (int rc = data_->ReadRecordRuns(rising, [&](size_t k, const char *image) {
          std::memcpy(out.images.data() + order[k] * out.recLen, image, out.recLen);
        }))
      return rc;
  }
  if (data_->Engine().SkipDeleted) {
    size_t kept = 0;
    for (size_t i = 0; i < out.recNos.size(); ++i) {
      if (out.images[i * out.recLen] == '*')
        continue;
      if (kept != i) {
        out.recNos[kept] = out.recNos[i];
        out.keys.replace(kept * out.keyLen, out.keyLen, out.keys, i * out.keyLen, out.keyLen);
        std::memmove(out.images.data() + kept * out.recLen, out.images.data() + i * out.recLen,
                     out.recLen);
      }
      ++kept;
    }
    out.recNos.resize(kept);
    out.keys.resize(kept * out.keyLen);
    out.images.resize(kept * out.recLen);
  }
  out.listed = TListedState{changes, data_->seenRewrite_, true};
  return 0;
}

int Index4::RecordsByNumbers(const std::vector<long> &recNos, TKeyedRecords &out) {
  if (int rc = data_->FlushRecord(); rc < 0)
    return rc;
  return data_->Stable([&]() -> int {
    out.keyLen = 0;
    out.recLen = size_t(data_->RecWidth());
    out.keys.clear();
    out.images.clear();
    out.listed = TListedState();
    // Before any record is read: a write counted after it is told apart.
    const uint32_t changes = data_->ChangeCounter();
    const long count = data_->RecCount();
    for (long recNo : recNos)
      if (recNo < 1 || recNo > count)
        return data_->Fail(e4read, "Cannot read record " + std::to_string(recNo) + " of " +
                                       data_->FileName());
    out.recNos = recNos;
    return ReadListedImages(out, changes);
  });
}

bool OpenProductionIndex(Data4 &data) {
  if (!data.Engine().AutoOpen || !data.HasProductionIndex())
    return true;
  std::string path = Index4::ProductionPath(data);
  if (!FileExists(rtl::NativeFileName(path))) {
    std::string other = path;
    char &c = other[other.size() - 3];
    bool upper = c == 'C';
    for (size_t i = other.size() - 3; i < other.size(); ++i)
      other[i] = upper ? char(other[i] - 'A' + 'a') : char(other[i] - 'a' + 'A');
    if (!FileExists(rtl::NativeFileName(other)))
      return true;
    path = other;
  }
  auto idx = Index4::Open(data, path);
  if (!idx)
    return false;
  data.SetIndex(std::move(idx));
  return true;
}

} // namespace xbase
