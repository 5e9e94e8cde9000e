#include "taskmodel/formula/function_catalogue.h"

#include <algorithm>

#include "platform/gbk/gbk.h"

namespace taskmodel {

namespace {

// The enumerator spells the catalogue's name: the same letters in mixed
// case, without the name's "_".
constexpr bool SpellsCatalogueName(std::string_view id, std::string_view row) {
  const std::string_view name = row.substr(0, row.find(' '));
  std::size_t i = 0;
  for (char c : name) {
    if (c == '_')
      continue;
    if (i >= id.size())
      return false;
    const char upper = id[i] >= 'a' && id[i] <= 'z' ? char(id[i] - 'a' + 'A') : id[i];
    if (upper != c)
      return false;
    ++i;
  }
  return i == id.size();
}

consteval bool IdsSpellCatalogueNames() {
  constexpr std::string_view ids[] = {
#define CALC_FUNCTION_ID_TEXT(id, text) #id,
      CALC_FUNCTION_ROWS(CALC_FUNCTION_ID_TEXT)
#undef CALC_FUNCTION_ID_TEXT
  };
  static_assert(std::size(ids) == FuncTexts.size());
  for (std::size_t i = 0; i < FuncTexts.size(); ++i)
    if (!SpellsCatalogueName(ids[i], FuncTexts[i]))
      return false;
  return true;
}
static_assert(IdsSpellCatalogueNames(), "a TFunc name does not spell its catalogue row's name");

} // namespace

std::string FuncNumberText(TFunc f) {
  return std::to_string(FuncNumber(f));
}

TCatalogueEntry SplitCatalogueText(std::string_view text, int index) {
  TCatalogueEntry e;
  e.Index = index;
  std::size_t first = text.find(' ');
  e.Name = text.substr(0, first);
  if (first == std::string_view::npos)
    return e;
  std::size_t second = text.find(' ', first + 1);
  e.ArgTypes = text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                       : second - first - 1);
  if (second != std::string_view::npos && second + 1 < text.size())
    e.ResultType = text[second + 1];
  return e;
}

TCatalogueEntry FindCatalogueFunction(std::span<const std::string_view> catalogue,
                                      std::string_view name) {
  if (name.empty())
    return {};
  std::string key = gbk::UpperCase(name) + ' ';
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].starts_with(key))
      return SplitCatalogueText(catalogue[i], int(i));
  }
  return {};
}

TfuncParams TFuncinfos::ParseParams(std::string_view argTypes) {
  TfuncParams params;
  if (argTypes == "@")
    return params;
  for (char c : argTypes)
    params.push_back(c == '.' ? TfuncParam{'*', true} : TfuncParam{c, false});
  return params;
}

TFuncinfos::TFuncinfos() {
  for (int i = 0; i < kFuncCount; ++i) {
    TCatalogueEntry e = SplitCatalogueText(FuncTexts[std::size_t(i)], i);
    auto info = std::make_unique<TFuncinfo>();
    info->Id = i;
    info->Name = std::string(e.Name);
    info->ArgTypes = std::string(e.ArgTypes);
    info->ResultType = e.ResultType;
    info->Params = ParseParams(e.ArgTypes);
    byName_.push_back(info.get());
    byNumber_.push_back(std::move(info));
  }
  std::sort(byName_.begin(), byName_.end(),
            [](const TFuncinfo *a, const TFuncinfo *b) { return a->Name < b->Name; });
}

const TFuncinfo *TFuncinfos::ByNumber(int number) const {
  if (number < 0 || number >= int(byNumber_.size()))
    return nullptr;
  return byNumber_[std::size_t(number)].get();
}

const TFuncinfo *TFuncinfos::ByName(std::string_view name) const {
  std::string key = gbk::UpperCase(name);
  auto it = std::lower_bound(byName_.begin(), byName_.end(), key,
                             [](const TFuncinfo *f, const std::string &k) { return f->Name < k; });
  return (it != byName_.end() && (*it)->Name == key) ? *it : nullptr;
}

const TFuncinfos &GetFuncinfos() {
  static const TFuncinfos infos;
  return infos;
}

} // namespace taskmodel
