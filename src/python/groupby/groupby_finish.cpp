#include "python/groupby/groupby_finish.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_convert.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/select/column_store_access.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_state.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace groupby_finish_local {

using columnar::Column;
using frame::DataFrame;
using index::Index;
using index::LabelName;
using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::NullKind;
using types::Scalar;

constexpr char kSeparator = '\x1f';

// The label up to its first "(": "sum(min_count)" reads as "sum".
std::string_view base_label(std::string_view label) { return label.substr(0, label.find('(')); }

// The label with every trailing "(min_count)" removed.
std::string_view strip_min_count(std::string_view label) {
  constexpr std::string_view suffix = "(min_count)";
  while (label.size() >= suffix.size() && label.substr(label.size() - suffix.size()) == suffix)
    label.remove_suffix(suffix.size());
  return label;
}

// Column errors reach Python as ValueError; frame errors through the engine's classes.
template <class F>
decltype(auto) column_step(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// ---- dtype rules ----

std::optional<DType> masked_result_dtype(const DType& source, std::string_view label) {
  if (!types::dtype_is_nullable(source)) return std::nullopt;
  const std::string_view b = base_label(label);
  if (b == "sum" || b == "prod" || b == "cumsum" || b == "cumprod")
    return source.is(DTypeKind::Float64Nullable) ? DType(DTypeKind::Float64Nullable) : DType(DTypeKind::Int64Nullable);
  if (b == "min" || b == "max" || b == "first" || b == "last" || b == "cummin" || b == "cummax") return source;
  if (b == "mean" || b == "median" || b == "std" || b == "var" || b == "sem" || b == "skew")
    return DType(DTypeKind::Float64Nullable);
  if (b == "any" || b == "all") return DType(DTypeKind::BoolNullable);
  if (b == "count" || b == "size") return DType(DTypeKind::Int64Nullable);
  return std::nullopt;
}

Column empty_column_like(const Column& source) {
  return column_step([&] {
    Column out = columnar::column_finish_like(columnar::column_new(source.dtype(), {}), source);
    if (source.categories_ptr()) {
      columnar::ColumnParts p = std::move(out).into_parts();
      p.categories = source.categories_ptr();
      out = Column(std::move(p));
    }
    return out;
  });
}

Column empty_of(DTypeKind kind) {
  if (kind == DTypeKind::Int64) return columnar::column_from_i64_values({});
  if (kind == DTypeKind::Float64) return columnar::column_from_f64_vec({});
  return column_step([&] { return columnar::column_new(DType(kind), {}); });
}

// The column an empty result shows for a source column; none keeps the engine's.
std::optional<Column> empty_reduction_column(const Column& source, std::string_view label) {
  const std::string_view name = strip_min_count(label);
  const DTypeKind g = source.dtype().kind();
  const auto any_of = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (name == "nunique") return empty_of(DTypeKind::Int64);
  if (any_of({"count", "size"}))
    return empty_of(types::dtype_is_nullable(source.dtype()) ? DTypeKind::Int64Nullable : DTypeKind::Int64);
  if (any_of({"first", "last", "min", "max"})) return empty_column_like(source);
  if (any_of({"sum", "prod"})) {
    if (g == DTypeKind::Bool) return empty_of(DTypeKind::Int64);
    if (g == DTypeKind::BoolNullable) return empty_of(DTypeKind::Int64Nullable);
    if (g == DTypeKind::Timedelta64) {
      if (name == "sum") return empty_column_like(source);
      return std::nullopt;
    }
    if (g == DTypeKind::Datetime64) return std::nullopt;
    return empty_column_like(source);
  }
  if (any_of({"mean", "median", "std", "var", "sem"})) {
    if (g == DTypeKind::Bool || g == DTypeKind::Int64) return empty_of(DTypeKind::Float64);
    if (g == DTypeKind::BoolNullable || g == DTypeKind::Int64Nullable) return empty_of(DTypeKind::Float64Nullable);
    const bool spread = name == "std" || name == "sem";
    if (g == DTypeKind::Utf8) {
      if (spread && !source.utf8_flag()) return empty_of(DTypeKind::Float64);
      return empty_column_like(source);
    }
    if (g == DTypeKind::Timedelta64 || g == DTypeKind::Datetime64) {
      if (name == "var") return std::nullopt;
      if (g == DTypeKind::Datetime64 && spread) return empty_of(DTypeKind::Timedelta64);
      return empty_column_like(source);
    }
    return empty_column_like(source);
  }
  return std::nullopt;
}

// The narrow width a result keeps: 255 for none.
std::uint8_t result_width_tag(std::uint8_t tag, std::string_view label, const Column& result) {
  std::string_view b = base_label(label);
  if (b == "cumprod") b = "prod";
  if (b == "cumsum") b = "sum";
  if (b == "cummin") b = "min";
  if (b == "cummax") b = "max";
  if (tag == 7) {
    for (std::string_view n : {"sum", "min", "max", "std", "var", "sem", "prod", "last", "mean", "first", "median"})
      if (b == n) return 7;
    return 255;
  }
  if (tag > 6) return 255;
  if (b == "min" || b == "max" || b == "first" || b == "last") return tag;
  if (b != "sum" && b != "prod") return 255;
  static constexpr std::int64_t lo[] = {-128, -32768, -2147483648LL, 0, 0, 0, 0};
  static constexpr std::int64_t hi[] = {127, 32767, 2147483647LL, 255, 65535, 4294967295LL,
                                        std::numeric_limits<std::int64_t>::max()};
  for (const Scalar& v : columnar::column_values(result)) {
    if (!v.is(types::ScalarTag::Int64)) continue;
    const std::int64_t x = v.as_int64();
    if (x < lo[tag] || x > hi[tag]) return tag >= 3 ? 6 : 255;
  }
  return tag;
}

// ---- unused categories ----

[[noreturn]] void refuse_fill(std::string_view label) {
  raise_not_supported(fmt::format("groupby(observed=False).{} over unused categories (dizuro adds their rows)", label));
}

// The column extended by one fill per unused category, by the label and its dtype.
Column extend_column(const Column& column, std::string_view label, std::size_t unused) {
  const DTypeKind kind = column.dtype().kind();
  const auto in = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), label) != names.end();
  };
  std::optional<Scalar> fill;
  bool nan_fill = false;
  if (label == "sum" && kind == DTypeKind::Int64) fill = Scalar::int64(0);
  else if (label == "sum" && kind == DTypeKind::Float64) fill = Scalar::float64(0.0);
  else if (label == "prod" && kind == DTypeKind::Int64) fill = Scalar::int64(1);
  else if (label == "prod" && kind == DTypeKind::Float64) fill = Scalar::float64(1.0);
  else if (in({"count", "size", "nunique"})) fill = Scalar::int64(0);
  else if (label == "any" && kind == DTypeKind::Bool) fill = Scalar::boolean(false);
  else if (label == "all" && kind == DTypeKind::Bool) fill = Scalar::boolean(true);
  else if (in({"min", "max"}) && kind == DTypeKind::Utf8) fill = Scalar::null(NullKind::NaN);
  else if (in({"first", "last"}) && kind == DTypeKind::Utf8) fill = Scalar::null(NullKind::Null);
  else if (in({"min", "max", "std", "var", "sem", "mean", "median", "first", "last", "quantile", "sum(min_count)",
               "prod(min_count)"}) &&
           (kind == DTypeKind::Int64 || kind == DTypeKind::Float64 || kind == DTypeKind::Null)) {
    fill = Scalar::float64(std::numeric_limits<double>::quiet_NaN());
    nan_fill = true;
  }
  if (!fill) refuse_fill(label);

  std::span<const Scalar> old = columnar::column_values(column);
  std::vector<Scalar> values;
  values.reserve(old.size() + unused);
  const bool to_float = (nan_fill && kind == DTypeKind::Int64) || kind == DTypeKind::Float64 || kind == DTypeKind::Null;
  for (const Scalar& v : old) {
    if (to_float && v.is(types::ScalarTag::Int64)) values.push_back(Scalar::float64(static_cast<double>(v.as_int64())));
    else values.push_back(v);
  }
  for (std::size_t i = 0; i < unused; ++i) {
    if (to_float && fill->is(types::ScalarTag::Int64)) values.push_back(Scalar::float64(static_cast<double>(fill->as_int64())));
    else values.push_back(*fill);
  }
  const DType dtype = to_float ? DType(DTypeKind::Float64) : column.dtype();
  return column_step([&] { return columnar::column_new(dtype, std::move(values)); });
}

// The row index followed by one label per unused category, under the same name.
Index extend_row_index(const Index& rows, const std::vector<Scalar>& unused) {
  index::LabelVec labels(index::index_values_slice(rows).begin(), index::index_values_slice(rows).end());
  for (const Scalar& c : unused) labels.push_back(frame::key_label_from_scalar(c));
  Index out = index::index_new(std::move(labels));
  out.set_name(rows.name());
  return out;
}

// ---- categorical key index ----

std::optional<index::IndexCategories> key_categories(const Column& key) {
  const columnar::CategoricalMeta* meta = key.categories();
  if (meta == nullptr) return std::nullopt;
  index::IndexCategories out;
  out.ordered = meta->ordered;
  out.labels.reserve(meta->categories.size());
  for (const Scalar& c : meta->categories) out.labels.push_back(frame::key_label_from_scalar(c));
  return out;
}

// ---- repeated column labels ----

std::string restore_label_text(const GroupLabelSource& src, std::string_view text) {
  std::string out(text);
  if (out.find(kSeparator) == std::string::npos) return out;
  for (const auto& [encoded, label] : src.pairs) {
    if (encoded.empty()) continue;
    for (std::size_t at = out.find(encoded); at != std::string::npos; at = out.find(encoded, at + label.size()))
      out.replace(at, encoded.size(), label);
  }
  return out;
}

LabelName restore_label_name(const GroupLabelSource& src, const LabelName& name) {
  if (name.text.find(kSeparator) == std::string::npos) return index::label_name_clone(name);
  std::string text = restore_label_text(src, name.text);
  if (frame::frame_column(src.frame, text) != nullptr) return frame::column_label_name(src.frame, text);
  return index::label_name_from_string(text);
}

IndexLabel restore_index_label(const GroupLabelSource& src, const IndexLabel& label, bool& touched) {
  if (label.is(types::IndexLabelKind::Utf8) && label.as_utf8().find(kSeparator) != std::string::npos) {
    touched = true;
    return IndexLabel::utf8(restore_label_text(src, label.as_utf8()));
  }
  return label;
}

std::optional<index::MultiIndex> restore_multiindex_labels(const GroupLabelSource& src, const index::MultiIndex& mi) {
  bool touched = false;
  std::vector<index::LabelVec> arrays;
  arrays.reserve(mi.levels.size());
  for (const index::LabelVec& level : mi.levels) {
    index::LabelVec mapped;
    mapped.reserve(level.size());
    for (const IndexLabel& l : level) mapped.push_back(restore_index_label(src, l, touched));
    arrays.push_back(std::move(mapped));
  }
  index::LevelNames names;
  for (const auto& n : mi.names) {
    if (n && n->text.find(kSeparator) != std::string::npos) touched = true;
    names.push_back(n ? std::optional<LabelName>(restore_label_name(src, *n)) : std::nullopt);
  }
  if (!touched) return std::nullopt;
  try {
    index::MultiIndex out = index::multiindex_from_arrays(std::move(arrays));
    out.names = std::move(names);
    out.aux_flag = mi.aux_flag;
    return out;
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

DataFrame restore_duplicate_labels(const GroupLabelSource& src, DataFrame frame) {
  // Column side.
  std::vector<std::string_view> current = frame::frame_column_names(frame);
  frame::NameList mapped;
  mapped.reserve(current.size());
  bool changed = false;
  for (std::string_view name : current) {
    mapped.push_back(restore_label_text(src, name));
    if (mapped.back() != name) changed = true;
  }
  if (changed) {
    frame::OptMultiIndex column_mi = frame::copy_multiindex(frame.column_multiindex);
    if (column_mi) {
      if (auto restored = restore_multiindex_labels(src, *column_mi)) column_mi = std::move(restored);
    }
    std::optional<LabelName> axis_name = frame.columns.name;
    frame = with_engine_errors([&] {
      DataFrame out = frame::frame_set_column_names(frame, std::move(mapped));
      out.columns.name = std::move(axis_name);
      out.column_multiindex = std::move(column_mi);
      return out;
    });
  }
  // Row side.
  if (const index::MultiIndex* row_mi = frame::frame_row_multiindex(frame)) {
    if (auto restored = restore_multiindex_labels(src, *row_mi))
      frame = with_engine_errors([&] { return frame::frame_with_row_multiindex(std::move(frame), std::move(restored)); });
  } else {
    bool touched = frame.index.name() && frame.index.name()->text.find(kSeparator) != std::string::npos;
    index::LabelVec labels;
    for (const IndexLabel& l : index::index_values_slice(frame.index)) labels.push_back(restore_index_label(src, l, touched));
    if (touched) {
      Index rows = index::index_new(std::move(labels));
      if (frame.index.name()) rows.set_name(restore_label_name(src, *frame.index.name()));
      frame = with_engine_errors([&] { return frame::frame_set_row_index(frame, std::move(rows)); });
    }
  }
  return frame::inherit_column_metadata(std::move(frame), src.frame);
}

// ---- category order ----

std::vector<std::uint64_t> order_by_categories(const Column& key, std::span<const IndexLabel> labels) {
  std::optional<index::IndexCategories> cats = key_categories(key);
  std::vector<std::uint64_t> order(labels.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!cats) return order;
  absl::flat_hash_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> table;
  for (std::uint64_t p = 0; p < cats->labels.size(); ++p) table.try_emplace(cats->labels[p], p);
  constexpr std::uint64_t kNoCategory = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> position(labels.size(), kNoCategory);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (auto it = table.find(labels[i]); it != table.end()) {
      position[i] = it->second;
      continue;
    }
    for (std::uint64_t p = 0; p < cats->labels.size(); ++p) {
      if (types::label_eq(labels[i], cats->labels[p])) {
        position[i] = p;
        break;
      }
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return position[a] < position[b]; });
  return order;
}

const Column* single_key_column(const PyDataFrameGroupBy& state) {
  if (state.key_columns.size() != 1) return nullptr;
  return frame::frame_column(state.frame, state.key_columns[0]);
}

// Replaces each value column of `result` named in the state's frame by what
// `step(source, column)` gives; none keeps the column.
template <class Step>
DataFrame replace_value_columns(DataFrame result, const PyDataFrameGroupBy& state, Step&& step) {
  const std::uint64_t width = frame::frame_shape(result).second;
  for (std::uint64_t p = 0; p < width; ++p) {
    const std::optional<std::string> name = frame::column_name_at(result, p);
    if (!name || is_key_column(state, *name)) continue;
    const Column* source = frame::frame_column(state.frame, *name);
    const Column* col = frame::frame_column_at(result, p);
    if (source == nullptr || col == nullptr) continue;
    std::optional<Column> next = step(*source, *col);
    if (next) result = with_engine_errors([&] { return frame::frame_isetitem(result, p, std::move(*next)); });
  }
  return result;
}

}  // namespace groupby_finish_local
}  // namespace

std::optional<index::Index> categorical_key_index(const index::Index& rows, const frame::Column& key) {
  using namespace groupby_finish_local;
  std::optional<index::IndexCategories> cats = key_categories(key);
  if (!cats || rows.row_multiindex()) return std::nullopt;
  const bool ordered = cats->ordered;
  try {
    Index out = index::index_with_categories(rows, *cats);
    if (!ordered) return out;
    const auto labels = index::index_values_slice(rows);
    if (std::none_of(labels.begin(), labels.end(), [](const IndexLabel& l) { return types::label_is_missing(l); }))
      return out;
    cats->ordered = false;
    return index::index_with_categories(rows, std::move(*cats));
  } catch (const qv::Error&) {
    return std::nullopt;  // a label that is no category: the index stays plain
  }
}

frame::DataFrame finish_group_frame(const PyDataFrameGroupBy& state, frame::DataFrame result) {
  using namespace groupby_finish_local;
  if (state.label_source) result = restore_duplicate_labels(*state.label_source, std::move(result));
  if (const Column* key = single_key_column(state)) {
    if (frame::frame_row_multiindex(result) == nullptr) {
      if (std::optional<Index> rows = categorical_key_index(result.index, *key))
        result = with_engine_errors([&] { return frame::frame_set_row_index(result, std::move(*rows)); });
    }
  }
  return result;
}

frame::DataFrame fill_unused_categories(frame::DataFrame result, const PyDataFrameGroupBy& state,
                                        std::string_view label) {
  using namespace groupby_finish_local;
  const Column* key = single_key_column(state);
  if (key != nullptr && state.as_index && key->dtype().is(DTypeKind::Datetime64) && key->dtype().tz()) {
    try {
      Index rows = index::index_with_tz(result.index, *key->dtype().tz());
      result = with_engine_errors([&] { return frame::frame_set_row_index(result, std::move(rows)); });
    } catch (const nb::python_error&) {
      throw;
    } catch (const qv::Error&) {
      // A zone the index refuses leaves the index as it was.
    }
  }
  if (state.unused_categories.empty()) return result;
  if (!state.as_index)
    raise_not_supported(
        fmt::format("DataFrameGroupBy.{} with as_index=False and observed=False over unused categories", label));
  const std::size_t unused = state.unused_categories.size();
  Index rows = extend_row_index(result.index, state.unused_categories);
  const std::uint64_t width = frame::frame_shape(result).second;
  frame::NamedColumns columns;
  columns.reserve(width);
  for (std::uint64_t p = 0; p < width; ++p) {
    const Column* col = frame::frame_column_at(result, p);
    columns.emplace_back(frame::column_name_at(result, p).value_or(""), extend_column(*col, label, unused));
  }
  DataFrame extended = with_engine_errors([&] {
    return frame::inherit_column_metadata(frame::frame_of_named_columns(std::move(rows), std::nullopt, std::move(columns)),
                                          result);
  });
  if (state.sort && key != nullptr && key->categories() != nullptr) {
    const std::vector<std::uint64_t> order = order_by_categories(*key, index::index_values_slice(extended.index));
    extended = with_engine_errors([&] { return frame::frame_take_rows_checked(extended, order); });
  }
  return extended;
}

frame::DataFrame empty_result_dtypes(frame::DataFrame result, const PyDataFrameGroupBy& state, std::string_view label) {
  using namespace groupby_finish_local;
  if (frame::frame_row_count(result) != 0) return result;
  const std::uint64_t width = frame::frame_shape(result).second;
  for (std::uint64_t p = 0; p < width; ++p) {
    const std::optional<std::string> name = frame::column_name_at(result, p);
    if (!name || is_key_column(state, *name)) continue;
    const Column* source = frame::frame_column(state.frame, *name);
    if (source == nullptr) continue;
    std::optional<Column> empty = empty_reduction_column(*source, label);
    if (!empty) continue;
    result = with_engine_errors([&] { return frame::frame_isetitem(result, p, std::move(*empty)); });
  }
  return result;
}

frame::DataFrame restore_declared_dtypes(frame::DataFrame result, const PyDataFrameGroupBy& state,
                                         std::string_view label) {
  using namespace groupby_finish_local;
  return replace_value_columns(std::move(result), state, [&](const Column& source,
                                                            const Column& col) -> std::optional<Column> {
    const bool text = col.dtype().is(DTypeKind::Utf8);
    if (source.utf8_flag() && (label == "min" || label == "max" || label == "first" || label == "last")) {
      if (text && !col.utf8_flag()) return columnar::column_with_utf8_flag(col);
      return std::nullopt;
    }
    if (source.utf8_flag() && (label == "sum" || label == "sum(min_count)")) {
      if (!text) return std::nullopt;
      return column_step([&] {
        std::span<const Scalar> v = columnar::column_values(col);
        return columnar::column_with_utf8_flag(columnar::column_object_from_scalars({v.begin(), v.end()}));
      });
    }
    const std::optional<types::NarrowWidth> width_of_source = source.narrow_width();
    if (!width_of_source) return std::nullopt;
    const auto tag = static_cast<std::uint8_t>(*width_of_source);
    const std::uint8_t kept = result_width_tag(tag, label, col);
    if (kept == 255) return std::nullopt;
    const DTypeKind k = col.dtype().kind();
    const bool nullable = k == DTypeKind::Float64Nullable || k == DTypeKind::Int64Nullable;
    if (kept == 7) {
      if (k != DTypeKind::Float64 && k != DTypeKind::Float64Nullable) return std::nullopt;
    } else {
      if (k != DTypeKind::Int64 && k != DTypeKind::Int64Nullable) return std::nullopt;
      if (k == DTypeKind::Int64 && columnar::column_has_nulls(col)) return std::nullopt;
    }
    if (col.narrow_width() && static_cast<std::uint8_t>(*col.narrow_width()) == kept) return std::nullopt;
    return column_step([&] { return frame::column_to_array_kind(col, kept, nullable ? 1 : 0); });
  });
}

frame::DataFrame finish_frame_reduction(const PyDataFrameGroupBy& state, std::string_view label,
                                        const std::function<frame::DataFrame()>& engine_result) {
  using namespace groupby_finish_local;
  DataFrame result = with_engine_errors([&] { return engine_result(); });
  result = frame::inherit_column_metadata(std::move(result), state.frame);
  result = fill_unused_categories(std::move(result), state, label);
  result = empty_result_dtypes(std::move(result), state, label);
  // Nullable sources give nullable results.
  result = replace_value_columns(std::move(result), state, [&](const Column& source,
                                                              const Column& col) -> std::optional<Column> {
    const std::optional<DType> target = masked_result_dtype(source.dtype(), label);
    if (!target || col.dtype() == *target) return std::nullopt;
    return column_step([&] { return columnar::column_astype(col, *target); });
  });
  result = restore_declared_dtypes(std::move(result), state, label);
  return finish_group_frame(state, std::move(result));
}

frame::DataFrame finish_grouped_result(const PyDataFrameGroupBy& state, frame::DataFrame result) {
  using namespace groupby_finish_local;
  std::vector<std::string> private_keys;
  for (std::size_t k = 0; k < state.key_columns.size(); ++k) {
    const auto& name = state.key_names[k];
    const bool hidden = !name || name->text != state.key_columns[k];
    if (hidden && frame::frame_column(result, state.key_columns[k]) != nullptr) private_keys.push_back(state.key_columns[k]);
  }
  if (!private_keys.empty()) {
    std::vector<std::string> kept;
    for (std::string_view name : frame::frame_column_names(result)) {
      if (std::find(private_keys.begin(), private_keys.end(), name) == private_keys.end()) kept.emplace_back(name);
    }
    // Repeated names are selected once per distinct name, in first-seen order.
    std::vector<std::string> distinct;
    for (std::string& n : kept)
      if (std::find(distinct.begin(), distinct.end(), n) == distinct.end()) distinct.push_back(std::move(n));
    result = with_engine_errors([&] { return frame::select_columns(result, distinct); });
  }
  const index::MultiIndex* source_mi = frame::frame_row_multiindex(state.frame);
  if (source_mi != nullptr && frame::frame_row_multiindex(result) == nullptr) {
    const auto a = index::index_values_slice(result.index);
    const auto b = index::index_values_slice(state.frame.index);
    bool same = a.size() == b.size();
    for (std::size_t i = 0; same && i < a.size(); ++i) same = types::label_eq(a[i], b[i]);
    if (same) {
      result = with_engine_errors(
          [&] { return frame::frame_with_row_multiindex(std::move(result), index::multiindex_clone(*source_mi)); });
    }
  }
  result = frame::inherit_column_metadata(std::move(result), state.frame);
  return finish_group_frame(state, std::move(result));
}

std::vector<std::uint64_t> category_order_positions(const frame::Column& key, const index::Index& rows) {
  using namespace groupby_finish_local;
  if (const auto& mi = rows.row_multiindex(); mi && !mi->levels.empty()) return order_by_categories(key, mi->levels[0]);
  return order_by_categories(key, index::index_values_slice(rows));
}

frame::Series finish_group_series(frame::Series series, const frame::Column& key) {
  using namespace groupby_finish_local;
  if (std::optional<Index> rows = categorical_key_index(series.index, key)) series.index = std::move(*rows);
  return series;
}

}  // namespace qv::py
