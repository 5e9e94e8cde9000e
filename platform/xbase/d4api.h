// The engine's call surface in its classic form: d4... calls on a table
// handle, f4... calls on a field handle and code4... calls on the engine.
// Failures are recorded in the engine's pending error code (negative codes)
// and returned; positive codes (r4eof, r4locked, ...) are results. Handles
// from d4open and d4create are freed by d4close.
#pragma once

#include "platform/xbase/code4.h"
#include "platform/xbase/data4.h"

#include <string>
#include <string_view>
#include <vector>

namespace xbase {

using CODE4 = Code4;
using DATA4 = Data4;
using FIELD4 = Field4;
using FIELD4INFO = FieldDef;

// code4errorCode with this value reads the code without changing it.
inline constexpr int r4check = -5;

int code4errorCode(Code4 *code, int newCode);
void code4unlock(Code4 *code);

Data4 *d4open(Code4 *code, const std::string &path);
Data4 *d4create(Code4 *code, const std::string &path, const std::vector<FieldDef> &fields);
int d4close(Data4 *d);
int d4flush(Data4 *d);
int d4top(Data4 *d);
int d4bottom(Data4 *d);
int d4skip(Data4 *d, long n);
int d4go(Data4 *d, long recNo);
int d4goLow(Data4 *d, long recNo, int goForWrite);
int d4goEof(Data4 *d);
long d4recNo(Data4 *d);
long d4recNoLow(Data4 *d);
long d4recCount(Data4 *d);
long d4recCountDo(Data4 *d);
int d4eof(Data4 *d);
int d4bof(Data4 *d);
int d4deleted(Data4 *d);
int d4delete(Data4 *d);
int d4recall(Data4 *d);
int d4blank(Data4 *d);
int d4appendStart(Data4 *d, int useMemoEntries);
int d4append(Data4 *d);
int d4refresh(Data4 *d);
int d4pack(Data4 *d);
int d4zap(Data4 *d, long first, long last);
int d4lock(Data4 *d, long recNo);
int d4lockAll(Data4 *d);
int d4lockAppend(Data4 *d);
int d4unlock(Data4 *d);
int d4numFields(Data4 *d);
Field4 *d4field(Data4 *d, std::string_view name);
Field4 *d4fieldJ(Data4 *d, int j);
int d4fieldNumber(Data4 *d, std::string_view name);
unsigned d4recWidth(Data4 *d);
unsigned d4recWidthLow(Data4 *d);
std::string d4fileName(Data4 *d);

std::string f4name(Field4 *f);
int f4type(Field4 *f);
unsigned f4len(Field4 *f);
int f4decimals(Field4 *f);
Data4 *f4data(Field4 *f);
// The stored text (date-time fields as "CCYYMMDDhh:mm:ss").
std::string f4str(Field4 *f);
int f4null(Field4 *f);
int f4nullable(Field4 *f);
void f4assignNull(Field4 *f);
void f4assign(Field4 *f, std::string_view text);
void f4assignN(Field4 *f, const char *bytes, unsigned len);
// A number by its digits (Data4::AssignDigits).
void f4assignDigits(Field4 *f, bool negative, std::string_view whole, std::string_view places);
void f4assignDouble(Field4 *f, double v);
void f4assignInt(Field4 *f, int v);
void f4assignLong(Field4 *f, long v);
void f4assignDateTime(Field4 *f, std::string_view text);
void f4assignField(Field4 *to, Field4 *from);
std::string f4dateTime(Field4 *f);
double f4double(Field4 *f);
int f4double2(Field4 *f, double *out);
long f4long(Field4 *f);
int f4int(Field4 *f);
int f4true(Field4 *f);
int f4memoAssign(Field4 *f, std::string_view text);
int f4memoAssignN(Field4 *f, const char *bytes, unsigned len);
std::string f4memoStr(Field4 *f);
unsigned f4memoLen(Field4 *f);

} // namespace xbase
