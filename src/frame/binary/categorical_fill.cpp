#include "frame/binary/categorical_fill.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "columnar/compare/factorize.h"
#include "columnar/compare/fill_missing.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/compare_helpers.h"
#include "index/index_build.h"
#include "types/scalar_display.h"

namespace qv::frame {

using types::Scalar;
using types::ScalarTag;

namespace {
namespace categorical_fill_local {

constexpr std::int64_t kMaxCategories = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void reject(std::string text) { throw compatibility_rejected_error(std::move(text), ErrorCategory::ValueError); }

// Sort classes of category values; values of one class compare with each other.
enum class SortClass : std::uint8_t { Number = 0, Bool = 1, Text = 2, Instant = 3, Duration = 4, None = 5 };

SortClass sort_class(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Int64:
    case ScalarTag::Float64: return SortClass::Number;
    case ScalarTag::Bool: return SortClass::Bool;
    case ScalarTag::Utf8: return SortClass::Text;
    case ScalarTag::Datetime64: return SortClass::Instant;
    case ScalarTag::Timedelta64: return SortClass::Duration;
    default: return SortClass::None;
  }
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Numbers by value (an Int64 and a Float64 exactly), the other classes by their payload.
// A strict weak order on the values of one class without NaN, which sorting needs.
int category_cmp(const Scalar& a, const Scalar& b) {
  switch (a.tag()) {
    case ScalarTag::Int64:
      if (b.is(ScalarTag::Int64)) return three_way(a.as_int64(), b.as_int64());
      return three_way_i64_f64(a.as_int64(), b.as_f64());
    case ScalarTag::Float64:
      if (b.is(ScalarTag::Float64)) return three_way(a.as_f64(), b.as_f64());
      return -three_way_i64_f64(b.as_int64(), a.as_f64());
    case ScalarTag::Bool: return three_way(a.as_bool(), b.as_bool());
    case ScalarTag::Utf8: return a.as_utf8().compare(b.as_utf8()) < 0 ? -1 : (a.as_utf8() == b.as_utf8() ? 0 : 1);
    case ScalarTag::Datetime64: return three_way(a.as_datetime_ns(), b.as_datetime_ns());
    case ScalarTag::Timedelta64: return three_way(a.as_timedelta_ns(), b.as_timedelta_ns());
    default: return 0;
  }
}

// Sorts the categories when they share one class and rewrites the codes to match.
void sort_categories(std::vector<std::int64_t>& codes, std::vector<Scalar>& categories) {
  if (categories.empty()) return;
  const SortClass cls = sort_class(categories.front());
  if (cls == SortClass::None) return;
  for (const Scalar& c : categories)
    if (sort_class(c) != cls) return;
  std::vector<std::size_t> order(categories.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return category_cmp(categories[x], categories[y]) < 0;
  });
  std::vector<std::int64_t> rank(categories.size());
  std::vector<Scalar> sorted;
  sorted.reserve(categories.size());
  for (std::size_t j = 0; j < order.size(); ++j) {
    rank[order[j]] = static_cast<std::int64_t>(j);
    sorted.push_back(std::move(categories[order[j]]));
  }
  for (std::int64_t& c : codes)
    if (c >= 0) c = rank[static_cast<std::size_t>(c)];
  categories = std::move(sorted);
}

// Text without missing rows and the typed kinds whose backings the column
// factoriser reads in place; object columns and integers take the other routes.
bool factorizes_directly(const Column& values) {
  if (values.categories() != nullptr) return false;
  switch (values.dtype().kind()) {
    case types::DTypeKind::Utf8: return columnar::column_utf8_view(values).has_value();
    case types::DTypeKind::Float64:
    case types::DTypeKind::Float64Nullable:
    case types::DTypeKind::Bool:
    case types::DTypeKind::BoolNullable:
    case types::DTypeKind::Datetime64:
    case types::DTypeKind::Timedelta64: return true;
    default: return false;
  }
}

}  // namespace categorical_fill_local
}  // namespace

namespace cfl = categorical_fill_local;

Column column_fillna_scalar(const Column& column, const Scalar& value) {
  const CategoricalMeta* meta = column.categories();
  if (meta == nullptr) return columnar::column_fill_missing(column, value);
  if (value.is_missing() || !columnar::column_any_missing(column)) return columnar::column_clone(column);
  const auto& cats = meta->categories;
  std::optional<std::int64_t> k;
  for (std::size_t i = 0; i < cats.size(); ++i) {
    if (types::scalar_eq(cats[i], value)) {
      k = static_cast<std::int64_t>(i);
      break;
    }
  }
  if (!k) {
    const std::string shown = value.is(ScalarTag::Utf8) ? value.as_utf8() : types::scalar_fmt(value);
    throw compatibility_rejected_error(
        fmt::format("Cannot setitem on a Categorical with a new category ({}), set the categories first", shown));
  }
  const std::uint64_t n = columnar::column_len(column);
  std::vector<std::int64_t> codes(n);
  if (const auto stored = categorical_codes_of_column(column, cats)) {
    for (std::uint64_t i = 0; i < n; ++i) codes[i] = stored->codes[i] < 0 ? *k : stored->codes[i];
  } else {
    // A value outside the categories stays outside (-1); only missing rows take the fill.
    const auto values = columnar::column_values(column);
    for (std::uint64_t i = 0; i < n; ++i) {
      if (values[i].is_missing()) {
        codes[i] = *k;
        continue;
      }
      codes[i] = -1;
      for (std::size_t c = 0; c < cats.size(); ++c) {
        if (types::scalar_eq(cats[c], values[i])) {
          codes[i] = static_cast<std::int64_t>(c);
          break;
        }
      }
    }
  }
  Series s = series_from_categorical_codes(index::index_from_unit_range(0, static_cast<std::int64_t>(n)), codes,
                                           cats, meta->ordered);
  return std::move(s.values);
}

Series series_from_categorical_codes(Index index, std::span<const std::int64_t> codes,
                                     std::vector<Scalar> categories, bool ordered) {
  const auto count = static_cast<std::int64_t>(categories.size());
  std::vector<std::int32_t> narrow(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::int64_t c = codes[i];
    if (c < std::numeric_limits<std::int32_t>::min() || c > std::numeric_limits<std::int32_t>::max())
      cfl::reject(fmt::format("categorical code {} is out of range", c));
    if (c < -1) cfl::reject(fmt::format("categorical code {} is invalid; expected -1 or a category position", c));
    if (c >= count) cfl::reject(fmt::format("categorical code {} is out of bounds for {} categories", c, count));
    narrow[i] = static_cast<std::int32_t>(c);
  }
  CategoricalMeta meta{std::move(categories), ordered};
  Column column = columnar::column_from_codes_and_categories(std::move(narrow), meta);
  Series s = series_new(LabelName{}, std::move(index), std::move(column));
  s.categorical = std::move(meta);
  return s;
}

Series series_to_categorical(const Index& index, const LabelName& name, const Column& values) {
  std::vector<std::int64_t> codes;
  std::vector<Scalar> categories;
  if (cfl::factorizes_directly(values)) {
    columnar::Factorized f = columnar::column_factorize(values, false, true);
    const auto c = columnar::column_i64_slice(f.codes);
    QV_CHECK(c.has_value(), "factorize codes are dense Int64");
    codes.assign(c->begin(), c->end());
    const auto u = columnar::column_values(f.uniques);
    categories.assign(u.begin(), u.end());
  } else if (const auto ints = columnar::column_i64_slice(values)) {
    columnar::I64Factorized f = columnar::factorize_i64_values(*ints, false);
    codes = std::move(f.codes);
    categories.reserve(f.uniques.size());
    for (std::int64_t v : f.uniques) categories.push_back(Scalar::int64(v));
  } else {
    ScalarFactorization f = factorize_scalars(columnar::column_values(values));
    codes = std::move(f.codes);
    categories = std::move(f.categories);
  }
  if (static_cast<std::int64_t>(categories.size()) > cfl::kMaxCategories) cfl::reject("too many categories");
  cfl::sort_categories(codes, categories);
  Series s = series_from_categorical_codes(index::index_clone(index), codes, std::move(categories), false);
  s.name = index::label_name_clone(name);
  return s;
}

}  // namespace qv::frame
