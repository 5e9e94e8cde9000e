#include "platform/xbase/i4api.h"

namespace xbase {

Index4 *i4create(Data4 *d, const std::vector<TagDef> &tags) {
  if (!d)
    return nullptr;
  std::string path = d->Index() ? d->Index()->FileName() : Index4::ProductionPath(*d);
  d->SetIndex(nullptr);
  auto idx = Index4::Create(*d, path, tags);
  Index4 *raw = idx.get();
  if (idx)
    d->SetIndex(std::move(idx));
  return raw;
}

Data4 *d4createIndexed(Code4 *code, const std::string &path, const std::vector<FieldDef> &fields,
                       const std::vector<TagDef> &tags) {
  if (!code)
    return nullptr;
  auto d = Data4::Create(*code, path, fields);
  if (!d)
    return nullptr;
  if (!tags.empty() && !i4create(d.get(), tags)) {
    // The pending error tells why; the table file stays for the caller to remove.
    return nullptr;
  }
  return d.release();
}

Index4 *d4index(Data4 *d) {
  return d ? d->Index() : nullptr;
}

int d4reindex(Data4 *d) {
  if (!d)
    return e4parm;
  return d->Index() ? d->Index()->Reindex() : 0;
}

Tag4 *d4tag(Data4 *d, std::string_view name) {
  if (!d || !d->Index())
    return nullptr;
  return d->Index()->Tag(name);
}

Tag4 *d4tagNext(Data4 *d, Tag4 *tag) {
  if (!d || !d->Index())
    return nullptr;
  const auto &tags = d->Index()->Tags();
  if (!tag)
    return tags.empty() ? nullptr : tags.front().get();
  for (size_t i = 0; i + 1 < tags.size(); ++i)
    if (tags[i].get() == tag)
      return tags[i + 1].get();
  return nullptr;
}

Tag4 *d4tagSelected(Data4 *d) {
  return d && d->Index() ? d->Index()->Selected() : nullptr;
}

void d4tagSelect(Data4 *d, Tag4 *tag) {
  if (d && d->Index())
    d->Index()->Select(tag);
}

int d4seek(Data4 *d, std::string_view key) {
  if (!d || !d->Index())
    return d ? d->Engine().Error(e4tagName, "No tag is selected for the seek") : e4parm;
  return d->Index()->Seek(key);
}

int d4seekN(Data4 *d, const char *key, int len) {
  return d4seek(d, std::string_view(key, size_t(len > 0 ? len : 0)));
}

int d4seekDouble(Data4 *d, double key) {
  if (!d || !d->Index())
    return d ? d->Engine().Error(e4tagName, "No tag is selected for the seek") : e4parm;
  return d->Index()->SeekDouble(key);
}

int d4seekNext(Data4 *d, std::string_view key) {
  if (!d || !d->Index())
    return d ? d->Engine().Error(e4tagName, "No tag is selected for the seek") : e4parm;
  return d->Index()->SeekNext(key);
}

std::string t4alias(Tag4 *t) {
  return t ? t->Alias() : std::string();
}

std::string t4expr(Tag4 *t) {
  return t ? t->Expression() : std::string();
}

std::string t4filter(Tag4 *t) {
  return t ? t->Filter() : std::string();
}

int t4unique(Tag4 *t) {
  return t ? t->Unique() : 0;
}

int t4uniqueSet(Tag4 *t, int mode) {
  if (!t)
    return e4parm;
  t->SetUnique(mode);
  return 0;
}

int t4descending(Tag4 *t) {
  return t && t->Descending() ? 1 : 0;
}

void t4scope(Tag4 *t, std::string_view low, std::string_view high) {
  if (t)
    t->SetScope(low, high);
}

Expr4 *expr4parse(Data4 *d, std::string_view source) {
  if (!d)
    return nullptr;
  return Expr4::Parse(*d, source).release();
}

void expr4free(Expr4 *e) {
  delete e;
}

std::string expr4str(Expr4 *e) {
  return e ? e->Source() : std::string();
}

std::string expr4text(Expr4 *e) {
  return e ? e->Text() : std::string();
}

double expr4double(Expr4 *e) {
  return e ? e->Evaluate().number : 0;
}

int expr4true(Expr4 *e) {
  return e && e->Evaluate().logical ? 1 : 0;
}

int expr4type(Expr4 *e) {
  return e ? e->Type() : 0;
}

int expr4len(Expr4 *e) {
  return e ? e->Len() : 0;
}

} // namespace xbase
