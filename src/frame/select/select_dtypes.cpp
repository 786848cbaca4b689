#include "frame/select/select_dtypes.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "index/multi_keys.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::frame {

namespace {
namespace select_dtypes_local {

using types::DTypeKind;
using Kind = DtypeSelector::Kind;

struct Word {
  std::string_view text;
  Kind kind;
};

constexpr std::array<Word, 31> kWords{{
    {"?", Kind::Bool},           {"bool", Kind::Bool},
    {"boolean", Kind::Bool},     {"O", Kind::Object},
    {"object", Kind::Object},    {"string", Kind::String},
    {"i8", Kind::Int64},         {"int", Kind::Int64},
    {"int64", Kind::Int64},      {"Int64", Kind::Int64},
    {"f8", Kind::Float64},       {"float", Kind::Float64},
    {"float64", Kind::Float64},  {"Float64", Kind::Float64},
    {"floating", Kind::Float64}, {"m8", Kind::Timedelta},
    {"m8[ns]", Kind::Timedelta}, {"timedelta", Kind::Timedelta},
    {"timedelta64", Kind::Timedelta}, {"timedelta64[ns]", Kind::Timedelta},
    {"M8", Kind::Datetime},      {"M8[ns]", Kind::Datetime},
    {"datetime", Kind::Datetime}, {"datetime64", Kind::Datetime},
    {"datetime64[ns]", Kind::Datetime}, {"category", Kind::Category},
    {"number", Kind::Number},    {"integer", Kind::Integer},
    {"c16", Kind::Complex},      {"complex", Kind::Complex},
    {"complex128", Kind::Complex},
}};

[[noreturn]] void refuse(std::string text) { throw FrameError::compatibility_rejected(std::move(text), ErrorCategory::TypeError); }

// "datetime64[ns, <zone>]" and "M8[ns, <zone>]": the zone of a zoned datetime selector.
std::optional<std::string> zoned_datetime_selector(std::string_view text) {
  for (std::string_view head : {std::string_view("datetime64[ns, "), std::string_view("M8[ns, ")}) {
    if (text.size() > head.size() + 1 && text.substr(0, head.size()) == head && text.back() == ']')
      return std::string(text.substr(head.size(), text.size() - head.size() - 1));
  }
  return std::nullopt;
}

bool is_kind(const Column& c, DTypeKind plain, DTypeKind nullable) {
  return c.dtype().is(plain) || c.dtype().is(nullable);
}

bool is_categorical(const Column& c) { return c.dtype().is(DTypeKind::Categorical) || c.categories() != nullptr; }

// Positions in column order, each column judged by its own dtype.
DataFrame frame_take_positions(const DataFrame& frame, const std::vector<std::uint64_t>& positions) {
  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  pairs.reserve(positions.size());
  names.reserve(positions.size());
  for (std::uint64_t p : positions) {
    std::optional<std::string> name = column_name_at(frame, p);
    const Column* column = frame_column_at(frame, p);
    if (!name || column == nullptr) QV_PANIC("column in bounds");
    names.push_back(*name);
    pairs.emplace_back(std::move(*name), columnar::column_clone(*column));
  }
  OptMultiIndex column_mi;
  if (frame.column_multiindex) column_mi = column_multiindex_take(*frame.column_multiindex, positions);
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::move(column_mi));
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return inherit_column_metadata(std::move(out), frame);
}

}  // namespace select_dtypes_local
}  // namespace

DtypeSelector select_dtype_canonical(const std::string& text) {
  using namespace select_dtypes_local;
  if (text == "U" || text == "str") refuse("string dtypes are not allowed, use 'object' instead");
  const types::NarrowDtypeName narrow = types::parse_narrow_dtype_name(text);
  // Only the exact vocabulary counts: the parser trims and strips a byte-order mark.
  if (narrow.status <= 1 && types::trim_white_space(text) == text) {
    DtypeSelector s{Kind::Width, static_cast<std::uint8_t>(narrow.width), std::nullopt};
    return s;
  }
  for (const Word& w : kWords)
    if (w.text == text) return DtypeSelector{w.kind, 0, std::nullopt};
  if (auto zone = zoned_datetime_selector(text)) return DtypeSelector{Kind::Datetime, 0, std::move(zone)};
  refuse(fmt::format("data type '{}' not understood", text));
}

bool column_matches_selector(const Column& c, const DtypeSelector& s) {
  using namespace select_dtypes_local;
  const auto narrow = c.narrow_width();
  if (s.kind != Kind::Category && is_categorical(c)) return false;
  switch (s.kind) {
    case Kind::Width: return narrow && static_cast<std::uint8_t>(*narrow) == s.width;
    case Kind::Bool: return is_kind(c, DTypeKind::Bool, DTypeKind::BoolNullable);
    // A column of nothing but missing values shows as "object" too.
    case Kind::Object: return (c.dtype().is(DTypeKind::Utf8) && !c.utf8_flag()) || c.dtype().is(DTypeKind::Null);
    case Kind::String: return c.dtype().is(DTypeKind::Utf8) && c.utf8_flag();
    case Kind::Int64: return !narrow && is_kind(c, DTypeKind::Int64, DTypeKind::Int64Nullable);
    case Kind::Float64: return !narrow && is_kind(c, DTypeKind::Float64, DTypeKind::Float64Nullable);
    case Kind::Timedelta: return c.dtype().is(DTypeKind::Timedelta64);
    case Kind::Datetime: return c.dtype().is(DTypeKind::Datetime64) && c.dtype().tz() == s.zone;
    case Kind::Category: return is_categorical(c);
    case Kind::Number:
      return is_kind(c, DTypeKind::Int64, DTypeKind::Int64Nullable) ||
             is_kind(c, DTypeKind::Float64, DTypeKind::Float64Nullable) || c.dtype().is(DTypeKind::Timedelta64);
    case Kind::Integer:
      return is_kind(c, DTypeKind::Int64, DTypeKind::Int64Nullable) || c.dtype().is(DTypeKind::Timedelta64);
    case Kind::Complex: return false;
  }
  return false;
}

DataFrame frame_select_dtypes(const DataFrame& frame, const std::vector<std::string>& include,
                              const std::vector<std::string>& exclude) {
  using namespace select_dtypes_local;
  std::vector<DtypeSelector> inc;
  std::vector<DtypeSelector> exc;
  inc.reserve(include.size());
  exc.reserve(exclude.size());
  for (const std::string& t : include) inc.push_back(select_dtype_canonical(t));
  for (const std::string& t : exclude) exc.push_back(select_dtype_canonical(t));
  std::string shared;
  for (std::size_t i = 0; i < inc.size(); ++i) {
    for (const DtypeSelector& e : exc) {
      if (inc[i] == e) {
        if (!shared.empty()) shared += ", ";
        shared += include[i];
        break;
      }
    }
  }
  if (!shared.empty()) {
    throw FrameError::compatibility_rejected(fmt::format("include and exclude overlap on {}", shared));
  }
  const std::uint64_t count = frame_shape(frame).second;
  std::vector<std::uint64_t> kept;
  for (std::uint64_t j = 0; j < count; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c == nullptr) QV_PANIC("column in bounds");
    bool take = inc.empty();
    for (const DtypeSelector& s : inc) take = take || column_matches_selector(*c, s);
    for (const DtypeSelector& s : exc) take = take && !column_matches_selector(*c, s);
    if (take) kept.push_back(j);
  }
  return frame_take_positions(frame, kept);
}

DataFrame frame_set_allows_duplicate_labels(const DataFrame& frame, std::optional<bool> allows) {
  const bool value = allows.value_or(frame.allows_duplicate_labels);
  if (!value) {
    bool repeated = index::index_has_duplicates(frame.index);
    if (!repeated && frame.column_multiindex) repeated = index::multiindex_has_duplicates(*frame.column_multiindex);
    if (!repeated) {
      const EagerParts& parts = frame_column_store(frame);
      repeated = parts.name_index->size() < parts.entries->size();
    }
    if (repeated) throw FrameError::compatibility_rejected("set_flags: duplicate labels are present");
  }
  DataFrame out = frame_clone(frame);
  out.allows_duplicate_labels = value;
  return out;
}

}  // namespace qv::frame
