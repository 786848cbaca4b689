#include "python/reductions/reduction_helpers.h"

#include <cmath>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/column_convert.h"
#include "frame/reductions/series_quantile.h"
#include "index/index_build.h"
#include "python/convert/host_object_py.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace reduction_helpers_local {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;

bool is_numeric_kind(ReductionKind::Tag t) {
  return t == ReductionKind::Tag::Int64 || t == ReductionKind::Tag::Float64 || t == ReductionKind::Tag::Float32;
}

types::DType dtype_of_kind(const ReductionKind& kind) {
  switch (kind.tag) {
    case ReductionKind::Tag::Bool: return DTypeKind::Bool;
    case ReductionKind::Tag::Int64: return DTypeKind::Int64;
    case ReductionKind::Tag::Float64:
    case ReductionKind::Tag::Float32: return DTypeKind::Float64;
    case ReductionKind::Tag::Timedelta64: return DTypeKind::Timedelta64;
    case ReductionKind::Tag::Dtype: break;
  }
  return kind.dtype;
}

// The most negative and the first non-representable positive magnitude of __int128.
constexpr double kTwo127 = 170141183460469231731687303715884105728.0;

std::partial_ordering int_vs_float(__int128 i, double f) {
  if (std::isnan(f)) return std::partial_ordering::unordered;
  if (f >= kTwo127) return std::partial_ordering::less;
  if (f < -kTwo127) return std::partial_ordering::greater;
  const double t = std::trunc(f);
  const auto ti = static_cast<__int128>(t);  // exact: |t| < 2^127 and integral
  if (i < ti) return std::partial_ordering::less;
  if (i > ti) return std::partial_ordering::greater;
  const double frac = f - t;
  if (frac > 0) return std::partial_ordering::less;
  if (frac < 0) return std::partial_ordering::greater;
  return std::partial_ordering::equivalent;
}

__int128 as_int(const NumberValue& v) {
  return v.kind == NumberValue::Kind::Bool ? static_cast<__int128>(v.b ? 1 : 0) : v.i;
}

const Scalar& value_at_row(const Column& column, std::uint64_t row) {
  const Scalar* v = columnar::column_value_at(column, row);
  if (!v) panic_position_out_of_bounds(row, columnar::column_len(column));
  return *v;
}

}  // namespace reduction_helpers_local
}  // namespace

void panic_position_out_of_bounds(std::uint64_t position, std::uint64_t len) {
  QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", len, position));
}

std::optional<ReductionKind> reduction_common_kind(std::span<const ReductionKind> kinds) {
  using namespace reduction_helpers_local;
  if (kinds.empty()) return std::nullopt;
  bool all_equal = true;
  bool all_numeric = true;
  for (const ReductionKind& k : kinds) {
    all_equal = all_equal && k == kinds.front();
    all_numeric = all_numeric && is_numeric_kind(k.tag);
  }
  if (all_equal) return kinds.front();
  if (all_numeric) return ReductionKind::of(ReductionKind::Tag::Float64);
  return std::nullopt;
}

columnar::Column column_from_result_kind(const ReductionKind& kind, std::vector<types::Scalar> values) {
  using namespace reduction_helpers_local;
  Column column = columnar::column_new(dtype_of_kind(kind), std::move(values));
  if (kind.tag == ReductionKind::Tag::Float32) return frame::column_to_array_kind(column, 7, 0);
  return column;
}

std::partial_ordering number_partial_cmp(const NumberValue& a, const NumberValue& b) {
  using namespace reduction_helpers_local;
  using K = NumberValue::Kind;
  if (a.kind != K::Float && b.kind != K::Float) return as_int(a) <=> as_int(b);
  if (a.kind == K::Float && b.kind == K::Float) return a.f <=> b.f;
  if (b.kind == K::Float) return int_vs_float(as_int(a), b.f);
  const std::partial_ordering r = int_vs_float(as_int(b), a.f);
  if (r == std::partial_ordering::less) return std::partial_ordering::greater;
  if (r == std::partial_ordering::greater) return std::partial_ordering::less;
  return r;
}

bool column_presents_as_object(std::span<const columnar::Column> columns, std::uint64_t position) {
  if (position >= columns.size()) panic_position_out_of_bounds(position, columns.size());
  const columnar::Column& c = columns[position];
  using types::DTypeKind;
  const DTypeKind kind = c.dtype().kind();
  if ((kind == DTypeKind::Null || kind == DTypeKind::Utf8) && !c.utf8_flag()) return true;
  return kind == DTypeKind::Bool && columnar::column_any_missing(c);
}

bool column_presents_as_object(const frame::DataFrame& frame, std::uint64_t position) {
  const columnar::Column* c = frame::frame_column_at(frame, position);
  if (!c) panic_position_out_of_bounds(position, frame::frame_shape(frame).second);
  return column_presents_as_object(std::span<const columnar::Column>(c, 1), 0);
}

std::vector<std::string_view> gather_at_positions(std::span<const std::uint64_t> positions,
                                                  std::span<const std::string> texts) {
  std::vector<std::string_view> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= texts.size()) panic_position_out_of_bounds(p, texts.size());
    out.emplace_back(texts[p]);
  }
  return out;
}

frame::Series series_from_reduction(std::string_view name, std::vector<types::IndexLabel> labels,
                                    std::vector<types::Scalar> values) {
  index::Index idx = index::index_new(std::move(labels));
  columnar::Column column = columnar::column_from_scalars(std::move(values));
  return frame::series_new_named_str(name, std::move(idx), std::move(column));
}

types::Scalar idx_extreme_label_value(const types::Scalar& value, const index::MultiIndex& rows) {
  if (!value.is(types::ScalarTag::Utf8)) return value;
  const std::string& text = value.as_utf8();
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t position = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9' || __builtin_mul_overflow(position, 10, &position) ||
        __builtin_add_overflow(position, static_cast<std::uint64_t>(c - '0'), &position)) {
      ok = false;
      break;
    }
  }
  if (!ok) raise_value_error(fmt::format("no column at position {}", text));
  nb::list items;
  if (auto row = index::multiindex_row(rows, position)) {
    for (const types::IndexLabel& label : *row) items.append(label_to_py(label));
  }
  return py_object_scalar(nb::tuple(items));
}

frame::ColumnStore column_store_from_names(std::span<const std::string> names, const frame::DataFrame& frame,
                                           std::uint64_t start, std::uint64_t end) {
  frame::EagerParts parts = frame::empty_eager_parts();
  std::uint64_t pos = start;
  for (const std::string& name : names) {
    const columnar::Column* column = nullptr;
    while (pos < end && column == nullptr) column = frame::frame_column_at(frame, pos++);
    if (!column) break;
    frame::column_store_insert(parts, name, *column);
  }
  return frame::column_store_from_parts(std::move(parts));
}

std::string describe_dtype_name(nb::handle item) {
  std::string text;
  if (PyUnicode_Check(item.ptr())) {
    text = py_str_text(item);
  } else if (PyType_Check(item.ptr())) {
    text = py_str_text(item.attr("__name__"));
  } else {
    text = py_str_text(item);
  }
  if (text == "O" || text == "str" || text == "object" || text == "object_" || text == "string") return "object";
  if (text == "int" || text == "int64" || text == "integer") return "int64";
  if (text == "float" || text == "float64" || text == "floating") return "float64";
  if (text == "number" || text == "numeric") return "number";
  static constexpr std::string_view kKept[] = {"all",        "bool",        "boolean",        "category",
                                               "datetime",   "timedelta",   "datetime64",     "timedelta64",
                                               "datetime64[ns]", "timedelta64[ns]"};
  for (std::string_view k : kKept) {
    if (text == k) return text;
  }
  raise_type_error(fmt::format("data type '{}' not understood", text));
}

std::vector<nb::object> describe_stat_values(std::span<const std::string> names, const StatRowMap& rows,
                                             const columnar::Column& column) {
  using namespace reduction_helpers_local;
  std::vector<nb::object> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    auto it = rows.find(name);
    if (it == rows.end()) {
      out.push_back(nb::float_(std::nan("")));
    } else {
      out.push_back(engine_scalar_to_py(value_at_row(column, it->second)));
    }
  }
  return out;
}

std::vector<types::Scalar> row_values_of_named_columns(const frame::DataFrame& frame,
                                                       std::span<const std::string> names, std::uint64_t row) {
  using namespace reduction_helpers_local;
  std::vector<types::Scalar> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    const columnar::Column* column = frame::frame_column(frame, name);
    if (!column) QV_PANIC("no entry found for key");
    out.push_back(value_at_row(*column, row));
  }
  return out;
}

std::vector<types::Scalar> row_values_of_columns(std::span<const columnar::Column> columns, std::uint64_t row) {
  using namespace reduction_helpers_local;
  std::vector<types::Scalar> out;
  out.reserve(columns.size());
  for (const columnar::Column& column : columns) out.push_back(value_at_row(column, row));
  return out;
}

types::Scalar row_quantile(std::vector<types::Scalar> values, double q, std::string_view interpolation) {
  const auto n = static_cast<std::int64_t>(values.size());
  frame::Series row = frame::series_new(index::LabelName{}, index::default_range_index(n),
                                        columnar::column_from_scalars(std::move(values)));
  return frame::series_quantile(row, interpolation, q);
}

}  // namespace qv::py
