#include "frame/select/select_dtypes.h"

#include "frame/model/row_ops.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/index.h"
#include "frame/model/column_select.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "index/multi_keys.h"
#include "types/error.h"
#include "types/scalar_parse.h"
#include "frame/select/column_take.h"

namespace qv::frame {

namespace {
namespace select_dtypes_local {

using types::DTypeKind;

struct Word {
  std::string_view text;
  std::string_view canonical;  // empty: the name itself
  std::array<DTypeKind, 3> kinds;
  std::uint8_t count;
};

constexpr std::array<Word, 31> kWords{{
    {"?", "bool", {DTypeKind::Bool}, 1},
    {"bool", "bool", {DTypeKind::Bool}, 1},
    {"boolean", "bool", {DTypeKind::Bool}, 1},
    {"i8", "int64", {DTypeKind::Int64}, 1},
    {"int", "int64", {DTypeKind::Int64}, 1},
    {"int64", "int64", {DTypeKind::Int64}, 1},
    {"Int64", "int64", {DTypeKind::Int64}, 1},
    {"f8", "float64", {DTypeKind::Float64}, 1},
    {"float", "float64", {DTypeKind::Float64}, 1},
    {"float64", "float64", {DTypeKind::Float64}, 1},
    {"Float64", "float64", {DTypeKind::Float64}, 1},
    {"floating", "", {DTypeKind::Float64}, 1},
    {"O", "object", {DTypeKind::Utf8}, 1},
    {"object", "object", {DTypeKind::Utf8}, 1},
    {"string", "", {DTypeKind::Utf8}, 1},
    {"m8", "timedelta64", {DTypeKind::Timedelta64}, 1},
    {"m8[ns]", "timedelta64", {DTypeKind::Timedelta64}, 1},
    {"timedelta", "timedelta64", {DTypeKind::Timedelta64}, 1},
    {"timedelta64", "timedelta64", {DTypeKind::Timedelta64}, 1},
    {"timedelta64[ns]", "timedelta64", {DTypeKind::Timedelta64}, 1},
    {"M8", "datetime64", {DTypeKind::Datetime64}, 1},
    {"M8[ns]", "datetime64", {DTypeKind::Datetime64}, 1},
    {"datetime", "datetime64", {DTypeKind::Datetime64}, 1},
    {"datetime64", "datetime64", {DTypeKind::Datetime64}, 1},
    {"datetime64[ns]", "datetime64", {DTypeKind::Datetime64}, 1},
    {"category", "", {DTypeKind::Categorical}, 1},
    {"number", "", {DTypeKind::Int64, DTypeKind::Float64, DTypeKind::Timedelta64}, 3},
    {"integer", "", {DTypeKind::Int64, DTypeKind::Timedelta64}, 2},
    {"c16", "complex128", {}, 0},
    {"complex", "complex128", {}, 0},
    {"complex128", "complex128", {}, 0},
}};

constexpr std::array<std::string_view, 8> kNarrowNames{
    "int8", "int16", "int32", "uint8", "uint16", "uint32", "uint64", "float32"};

[[noreturn]] void refuse(std::string text) { throw FrameError::compatibility_rejected(std::move(text), ErrorCategory::TypeError); }

const Word* word_of(std::string_view name) {
  for (const Word& w : kWords)
    if (w.text == name) return &w;
  return nullptr;
}

// The narrow numeric kind a name spells, if any (numpy names, codes and masked names).
std::optional<types::NarrowWidth> narrow_kind_of(const std::string& name) {
  const types::NarrowDtypeName narrow = types::parse_narrow_dtype_name(name);
  // Only the exact vocabulary counts: the parser trims white space.
  if (narrow.status <= 1 && types::trim_white_space(name) == name) return narrow.width;
  return std::nullopt;
}

// "datetime64[ns, <zone>]" and "M8[ns, <zone>]": callers select zoned datetimes by these.
std::optional<std::string> zoned_datetime_selector(std::string_view text) {
  for (std::string_view head : {std::string_view("datetime64[ns, "), std::string_view("M8[ns, ")}) {
    if (text.size() > head.size() + 1 && text.substr(0, head.size()) == head && text.back() == ']')
      return std::string(text.substr(head.size(), text.size() - head.size() - 1));
  }
  return std::nullopt;
}

// The dtype a column is selected by: nullable kinds read as their plain kinds, a Bool
// column holding a missing value and an all-missing column as object, categories as such.
DTypeKind column_selection_kind(const Column& c) {
  if (c.categories() != nullptr) return DTypeKind::Categorical;
  switch (c.dtype().kind()) {
    case DTypeKind::BoolNullable: return DTypeKind::Bool;
    case DTypeKind::Int64Nullable: return DTypeKind::Int64;
    case DTypeKind::Float64Nullable: return DTypeKind::Float64;
    case DTypeKind::Null: return DTypeKind::Utf8;
    case DTypeKind::Bool: return columnar::column_has_nulls(c) ? DTypeKind::Utf8 : DTypeKind::Bool;
    default: return c.dtype().kind();
  }
}

void append_distinct(std::vector<SelectorKind>& out, SelectorKind k) {
  for (const SelectorKind& seen : out)
    if (seen == k) return;
  out.push_back(std::move(k));
}

}  // namespace select_dtypes_local
}  // namespace

std::vector<SelectorKind> dtype_kinds_of_selector(const std::string& name) {
  using namespace select_dtypes_local;
  if (name == "U" || name == "str") refuse("string dtypes are not allowed, use 'object' instead");
  if (const Word* w = word_of(name)) {
    std::vector<SelectorKind> kinds;
    for (std::uint8_t i = 0; i < w->count; ++i) kinds.push_back(SelectorKind{w->kinds[i], std::nullopt});
    return kinds;
  }
  if (auto zone = zoned_datetime_selector(name)) return {SelectorKind{DTypeKind::Datetime64, std::move(zone)}};
  refuse(fmt::format("data type '{}' not understood", name));
}

std::vector<SelectorKind> dtype_selector_kinds(const std::vector<std::string>& names) {
  using namespace select_dtypes_local;
  std::vector<SelectorKind> out;
  for (const std::string& name : names)
    for (SelectorKind& k : dtype_kinds_of_selector(name)) append_distinct(out, std::move(k));
  return out;
}

std::string canonical_selector_name(const std::string& name) {
  using namespace select_dtypes_local;
  if (auto narrow = narrow_kind_of(name)) return std::string(kNarrowNames[static_cast<std::size_t>(*narrow)]);
  if (const Word* w = word_of(name); w != nullptr && !w->canonical.empty()) return std::string(w->canonical);
  return name;
}

bool column_matches_selector(const Column& c, const std::string& name) {
  using namespace select_dtypes_local;
  const auto narrow = c.narrow_width();
  if (auto kind = narrow_kind_of(name)) return narrow == kind;
  if ((name == "O" || name == "object") && c.utf8_flag()) return false;
  if (narrow) {
    for (std::string_view plain : {"i8", "f8", "int", "int64", "Int64", "float", "float64", "Float64"})
      if (name == plain) return false;
  }
  if (name == "string") return c.utf8_flag();
  std::vector<SelectorKind> kinds;
  try {
    kinds = dtype_kinds_of_selector(name);
  } catch (const FrameError&) {
    return false;
  }
  const DTypeKind own = column_selection_kind(c);
  for (const SelectorKind& k : kinds) {
    if (k.kind != own) continue;
    if (own != DTypeKind::Datetime64 || c.dtype().tz() == k.zone) return true;
  }
  return false;
}

DataFrame frame_select_dtypes(const DataFrame& frame, const std::vector<std::string>& include,
                              const std::vector<std::string>& exclude) {
  using namespace select_dtypes_local;
  // Validation only: narrow-kind names are known by their own vocabulary.
  for (const std::vector<std::string>* names : {&include, &exclude}) {
    std::vector<std::string> plain;
    for (const std::string& n : *names)
      if (!narrow_kind_of(n)) plain.push_back(n);
    (void)dtype_selector_kinds(plain);
  }
  std::vector<std::string> excluded;
  excluded.reserve(exclude.size());
  for (const std::string& n : exclude) excluded.push_back(canonical_selector_name(n));
  std::string shared;
  for (const std::string& n : include) {
    std::string canonical = canonical_selector_name(n);
    if (std::find(excluded.begin(), excluded.end(), canonical) == excluded.end()) continue;
    if (!shared.empty()) shared += ", ";
    shared += canonical;
  }
  if (!shared.empty()) {
    throw FrameError::compatibility_rejected(fmt::format("include and exclude overlap on {}", shared));
  }
  const std::uint64_t count = frame_shape(frame).second;
  std::vector<std::uint64_t> kept;
  for (std::uint64_t j = 0; j < count; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c == nullptr) continue;
    bool take = include.empty();
    for (const std::string& n : include) take = take || column_matches_selector(*c, n);
    for (const std::string& n : exclude) take = take && !column_matches_selector(*c, n);
    if (take) kept.push_back(j);
  }
  if (kept.empty()) {
    DataFrame out = inherit_column_metadata(frame_from_column_map(index::index_clone(frame.index), ColumnMap{}), frame);
    out.allows_duplicate_labels = frame.allows_duplicate_labels;
    return out;
  }
  DataFrame out = frame_take_columns(frame, kept);
  out.columns.range.reset();
  return out;
}

}  // namespace qv::frame
