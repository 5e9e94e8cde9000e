// The engine's index and expression calls in their classic form: d4tag...
// and d4seek... on a table handle, t4... on a tag handle, i4... on the index
// and expr4... on a parsed expression. Failures leave the engine's pending
// error code set, as the d4 calls do.
#pragma once

#include "platform/xbase/code4.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/expr4.h"
#include "platform/xbase/index4.h"

#include <string>
#include <string_view>
#include <vector>

namespace xbase {

using TAG4 = Tag4;
using INDEX4 = Index4;
using EXPR4 = Expr4;
using TAG4INFO = TagDef;

// Creates a table with its production index holding the given tags.
Data4 *d4createIndexed(Code4 *code, const std::string &path, const std::vector<FieldDef> &fields,
                       const std::vector<TagDef> &tags);
// Creates (or replaces) the table's production index with these tags.
Index4 *i4create(Data4 *d, const std::vector<TagDef> &tags);
Index4 *d4index(Data4 *d);
int d4reindex(Data4 *d);

Tag4 *d4tag(Data4 *d, std::string_view name); // case-insensitive
Tag4 *d4tagNext(Data4 *d, Tag4 *tag);         // first tag for null
Tag4 *d4tagSelected(Data4 *d);
void d4tagSelect(Data4 *d, Tag4 *tag); // null: record number order
int d4seek(Data4 *d, std::string_view key);
int d4seekN(Data4 *d, const char *key, int len);
int d4seekDouble(Data4 *d, double key);
int d4seekNext(Data4 *d, std::string_view key);

std::string t4alias(Tag4 *t);
std::string t4expr(Tag4 *t);
std::string t4filter(Tag4 *t);
int t4unique(Tag4 *t);
int t4uniqueSet(Tag4 *t, int mode);
int t4descending(Tag4 *t);
// Limits tag-order moves to keys between low and high (compared on their
// lengths); empty texts clear the scope.
void t4scope(Tag4 *t, std::string_view low, std::string_view high);

Expr4 *expr4parse(Data4 *d, std::string_view source);
void expr4free(Expr4 *e);
std::string expr4str(Expr4 *e);  // the source text
std::string expr4text(Expr4 *e); // the value on the current record as text
double expr4double(Expr4 *e);
int expr4true(Expr4 *e);
int expr4type(Expr4 *e);
int expr4len(Expr4 *e);

} // namespace xbase
