/*
 * Turns free-function calls on raw handles into method calls on the engine, on a table or on a
 * field's table. A null handle is answered here with e4parm or a neutral value such as 0, -1 or an
 * empty string, and no pending error is recorded for it. Field calls go through f->data, so they
 * work on the record that table currently holds. A new record needs d4appendStart, then the field
 * assignments, then d4append.
 */
#include "platform/xbase/d4api.h"

namespace xbase {

// Passing 0 clears the pending code and its text and returns the old code.
int code4errorCode(Code4 *code, int newCode) {
  if (!code)
    return e4parm;
  return newCode == r4check ? code->errorCode : code->ErrorCodeSet(newCode);
}

void code4unlock(Code4 *code) {
  if (code)
    code->UnlockAll();
}

// release() ends the unique_ptr's ownership. The engine's destructor closes a forgotten table but
// does not free the object.
Data4 *d4open(Code4 *code, const std::string &path) {
  return code ? Data4::Open(*code, path).release() : nullptr;
}

Data4 *d4create(Code4 *code, const std::string &path, const std::vector<FieldDef> &fields) {
  return code ? Data4::Create(*code, path, fields).release() : nullptr;
}

int d4close(Data4 *d) {
  if (!d)
    return e4parm;
  // The result is taken before the delete, since the destructor closes too but drops its code. The
  // handle is gone even when this returns an error.
  int rc = d->Close();
  delete d;
  return rc;
}

// A record begun with d4appendStart is not written here; that takes d4append.
int d4flush(Data4 *d) {
  return d ? d->Flush() : e4parm;
}
int d4top(Data4 *d) {
  return d ? d->Top() : e4parm;
}
int d4bottom(Data4 *d) {
  return d ? d->Bottom() : e4parm;
}
int d4skip(Data4 *d, long n) {
  return d ? d->Skip(n) : e4parm;
}
int d4go(Data4 *d, long recNo) {
  return d ? d->Go(recNo) : e4parm;
}
int d4goLow(Data4 *d, long recNo, int) {
  return d4go(d, recNo);
}
int d4goEof(Data4 *d) {
  return d ? d->GoEof() : e4parm;
}
long d4recNo(Data4 *d) {
  return d ? d->RecNo() : -1;
}
long d4recNoLow(Data4 *d) {
  return d4recNo(d);
}
long d4recCount(Data4 *d) {
  return d ? d->RecCount() : -1;
}
long d4recCountDo(Data4 *d) {
  return d4recCount(d);
}
// A null table is at both ends at once, so a loop that runs until either end stops.
int d4eof(Data4 *d) {
  return d ? d->Eof() : 1;
}
int d4bof(Data4 *d) {
  return d ? d->Bof() : 1;
}
int d4deleted(Data4 *d) {
  return d ? d->Deleted() : 0;
}
// Marks the record in memory; the file changes when the record is flushed. At end of file the
// result is r4eof, unless an append is under way.
int d4delete(Data4 *d) {
  return d ? d->Delete() : e4parm;
}
int d4recall(Data4 *d) {
  return d ? d->Recall() : e4parm;
}
// Clears the deletion mark as well as the fields.
int d4blank(Data4 *d) {
  return d ? d->Blank() : e4parm;
}
// Nonzero gives the new record its own copies of the current memo values; zero starts it with
// empty memos.
int d4appendStart(Data4 *d, int useMemoEntries) {
  return d ? d->AppendStart(useMemoEntries != 0) : e4parm;
}
int d4append(Data4 *d) {
  return d ? d->Append() : e4parm;
}
// Discards unsaved edits and an append that was started but not finished.
int d4refresh(Data4 *d) {
  return d ? d->Refresh() : e4parm;
}
// Deleted records are dropped and the rest move up, so record numbers kept from before may name
// other records.
int d4pack(Data4 *d) {
  return d ? d->Pack() : e4parm;
}

// With 10 records, the ranges 1 to 10 and 0 to 10 pass, while 2 to 10 and 1 to 9 are refused with
// e4parm.
int d4zap(Data4 *d, long first, long last) {
  if (!d)
    return e4parm;
  // Only whole-table zaps are used; a partial range would renumber records
  // that callers keep as bookmarks.
  if (first > 1 || last < d->RecCount())
    return d->Engine().Error(e4parm, "Partial zap is not supported: " + d->FileName());
  return d->Zap();
}

int d4lock(Data4 *d, long recNo) {
  return d ? d->LockRecord(recNo) : e4parm;
}
int d4lockAll(Data4 *d) {
  return d ? d->LockAll() : e4parm;
}
int d4lockAppend(Data4 *d) {
  return d ? d->LockAppend() : e4parm;
}
int d4unlock(Data4 *d) {
  return d ? d->Unlock() : e4parm;
}
int d4numFields(Data4 *d) {
  return d ? d->NumFields() : e4parm;
}
Field4 *d4field(Data4 *d, std::string_view name) {
  return d ? d->Field(name) : nullptr;
}
Field4 *d4fieldJ(Data4 *d, int j) {
  return d ? d->FieldJ(j) : nullptr;
}
int d4fieldNumber(Data4 *d, std::string_view name) {
  return d ? d->FieldNumber(name) : 0;
}
unsigned d4recWidth(Data4 *d) {
  return d ? unsigned(d->RecWidth()) : 0;
}
unsigned d4recWidthLow(Data4 *d) {
  return d4recWidth(d);
}
std::string d4fileName(Data4 *d) {
  return d ? d->FileName() : std::string();
}

std::string f4name(Field4 *f) {
  return f ? f->name : std::string();
}
int f4type(Field4 *f) {
  return f ? f->type : 0;
}
unsigned f4len(Field4 *f) {
  return f ? unsigned(f->len) : 0;
}
int f4decimals(Field4 *f) {
  return f ? f->dec : 0;
}
Data4 *f4data(Field4 *f) {
  return f ? f->data : nullptr;
}

std::string f4str(Field4 *f) {
  if (!f)
    return std::string();
  if (f->type == 'T')
    return f->data->AsDateTime(*f);
  return std::string(f->data->Raw(*f));
}

int f4null(Field4 *f) {
  return f && f->data->IsNull(*f);
}
int f4nullable(Field4 *f) {
  return f && f->Nullable();
}
void f4assignNull(Field4 *f) {
  if (f)
    f->data->AssignNull(*f);
}
void f4assign(Field4 *f, std::string_view text) {
  if (f)
    f->data->AssignText(*f, text);
}
// The length is explicit, so the bytes may contain zeros and need no terminator.
void f4assignN(Field4 *f, const char *bytes, unsigned len) {
  if (f)
    f->data->AssignBytes(*f, std::string_view(bytes, len));
}
void f4assignDigits(Field4 *f, bool negative, std::string_view whole, std::string_view places) {
  if (f)
    f->data->AssignDigits(*f, negative, whole, places);
}
void f4assignDouble(Field4 *f, double v) {
  if (f)
    f->data->AssignDouble(*f, v);
}
void f4assignInt(Field4 *f, int v) {
  if (f)
    f->data->AssignLong(*f, v);
}
void f4assignLong(Field4 *f, long v) {
  if (f)
    f->data->AssignLong(*f, v);
}
void f4assignDateTime(Field4 *f, std::string_view text) {
  if (f)
    f->data->AssignDateTime(*f, text);
}

namespace {
// Raw bytes can be copied only when both fields store the value alike; the
// decimals change the text of N and F fields.
bool SameFieldLayout(const Field4 &to, const Field4 &from) {
  // Two N fields of length 10 with 2 and 3 decimals differ here; two C fields of length 10 match
  // whatever their decimals.
  if (to.type != from.type || to.len != from.len)
    return false;
  return to.dec == from.dec || (to.type != 'N' && to.type != 'F');
}

bool NumericField(const Field4 &f) {
  return f.type == 'B' || f.type == 'I' || f.type == 'Y' || f.type == 'N' || f.type == 'F';
}
} // namespace

// The order of the cases matters. Null goes first, so it is not copied as a value. Memos go next,
// because their record bytes only point to a block in their own memo file. An N field of length 8
// copied to one of length 10 goes through a double, while an all-blank C field goes to a number
// field as text, so it is not turned into the number 0.
void f4assignField(Field4 *to, Field4 *from) {
  if (!to || !from)
    return;
  if (from->data->IsNull(*from))
    to->data->AssignNull(*to);
  else if (to->IsMemo() || from->IsMemo())
    to->data->MemoAssign(*to, from->data->MemoStr(*from));
  else if (SameFieldLayout(*to, *from))
    to->data->AssignBytes(*to, from->data->Raw(*from));
  else if (NumericField(*from) || (NumericField(*to) && from->type == 'C' &&
                                   f4str(from).find_first_not_of(' ') != std::string::npos))
    // A text copied into a number field is written in that field's own
    // width and decimals, so other readers can read it.
    to->data->AssignDouble(*to, from->data->AsDouble(*from));
  else
    to->data->AssignText(*to, f4str(from));
}

std::string f4dateTime(Field4 *f) {
  return f ? f->data->AsDateTime(*f) : std::string();
}
double f4double(Field4 *f) {
  return f ? f->data->AsDouble(*f) : 0;
}
// On e4parm the output is left untouched, which tells a missing field from a stored zero, as
// f4double cannot.
int f4double2(Field4 *f, double *out) {
  if (!f || !out)
    return e4parm;
  *out = f->data->AsDouble(*f);
  return 0;
}
long f4long(Field4 *f) {
  return f ? f->data->AsLong(*f) : 0;
}
// Narrows the long; values beyond the range of int need f4long.
int f4int(Field4 *f) {
  return f ? int(f->data->AsLong(*f)) : 0;
}
int f4true(Field4 *f) {
  return f && f->data->AsTrue(*f);
}
int f4memoAssign(Field4 *f, std::string_view text) {
  return f ? f->data->MemoAssign(*f, text) : e4parm;
}
int f4memoAssignN(Field4 *f, const char *bytes, unsigned len) {
  return f ? f->data->MemoAssign(*f, std::string_view(bytes, len)) : e4parm;
}
std::string f4memoStr(Field4 *f) {
  return f ? f->data->MemoStr(*f) : std::string();
}
unsigned f4memoLen(Field4 *f) {
  return f ? unsigned(f->data->MemoLen(*f)) : 0;
}

} // namespace xbase
