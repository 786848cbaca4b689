// sort_values, sort_index and drop_duplicates of DataFrame: argument values, key callables
// and the engine orders.
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_edit.h"
#include "frame/select/frame_duplicates.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "python/args/arg_checks.h"
#include "python/args/dtype_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/index/keep_arg.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/level_args.h"
#include "python/indexing/level_sort.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

using frame::DataFrame;
using frame::NaPosition;

namespace {
namespace frame_sorting_local {

bool srt_absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

void srt_check_sort_kind(std::optional<std::string_view> kind) {
  if (!kind) return;
  static constexpr std::string_view kKinds[] = {"quick", "quicksort", "merge", "mergesort", "heap", "heapsort", "stable"};
  for (std::string_view k : kKinds) {
    if (*kind == k) return;
  }
  raise_value_error(fmt::format("sort kind must be one of 'quick', 'heap', or 'stable' (got '{}')", *kind));
}

std::optional<bool> srt_bool_value(nb::handle h) {
  if (PyBool_Check(h.ptr())) return h.ptr() == Py_True;
  return try_numpy_bool(h);
}

// The na_position of the value sorts; an unknown text is the engine's refusal.
NaPosition srt_value_na_position(std::string_view text, std::string_view method) {
  if (text == "last") return NaPosition::Last;
  if (text == "first") return NaPosition::First;
  throw engine_error_to_pyerr(frame::FrameError::compatibility_rejected(
      fmt::format("{}: na_position must be 'first' or 'last', got '{}'", method, text)));
}

// One flag per sort name: absent is all true, a bool repeats, a sequence of bools of the
// same length is taken in order.
std::vector<bool> srt_ascending_flags(nb::handle ascending, std::size_t k) {
  if (srt_absent(ascending)) return std::vector<bool>(k, true);
  if (auto b = srt_bool_value(ascending)) return std::vector<bool>(k, *b);
  if (PyList_Check(ascending.ptr()) || PyTuple_Check(ascending.ptr())) {
    std::vector<bool> flags;
    for (nb::handle item : nb::iter(ascending)) {
      auto b = srt_bool_value(item);
      if (!b) raise_type_error("ascending must be a bool or list of bools");
      flags.push_back(*b);
    }
    if (flags.size() != k) {
      raise_value_error(fmt::format("Length of ascending ({}) must match the length of by ({})", flags.size(), k));
    }
    return flags;
  }
  raise_type_error("ascending must be a bool or list of bools");
}

std::unique_ptr<bool[]> srt_flag_array(const std::vector<bool>& flags) {
  std::unique_ptr<bool[]> out(new bool[flags.size() + 1]);
  for (std::size_t i = 0; i < flags.size(); ++i) out[i] = flags[i];
  return out;
}

// The values column of what a key callable returned, which must keep the row count.
columnar::Column srt_key_result_column(nb::handle result, std::uint64_t rows) {
  std::optional<columnar::Column> column;
  if (auto* s = downcast<PySeries>(result)) {
    SharedRef<PySeries> ref = borrow_shared(*s);
    column = columnar::column_clone(ref->value.values);
  } else {
    column = py_to_engine_column(result);
    if (!column) {
      std::vector<types::Scalar> values;
      for (nb::handle item : nb::iter(result)) values.push_back(py_to_cell_value(item));
      try {
        column = columnar::column_from_scalars(std::move(values));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
  }
  if (columnar::column_len(*column) != rows) {
    raise_value_error("User-provided `key` function must not change the shape of the array.");
  }
  return std::move(*column);
}

// Row positions of the sorted key columns (one per name, already transformed).
std::vector<std::uint64_t> srt_key_sorted_positions(std::vector<columnar::Column> columns, const std::vector<bool>& flags,
                                                NaPosition na, std::uint64_t rows) {
  std::vector<std::pair<std::string, columnar::Column>> pairs;
  frame::NameList names;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names.push_back(fmt::format("k{}", i));
    pairs.emplace_back(names.back(), std::move(columns[i]));
  }
  const DataFrame tmp = frame::frame_from_store(index::default_range_index(static_cast<std::int64_t>(rows)),
                                                std::nullopt, frame::column_store_from_pairs(std::move(pairs)), names,
                                                std::nullopt);
  auto dirs = srt_flag_array(flags);
  return frame::frame_sort_positions(tmp, names, std::span<const bool>(dirs.get(), flags.size()), na);
}

InPlaceResult srt_finish(DataFrame& frame, DataFrame sorted, bool inplace) {
  return frame_result_or_inplace(frame, std::move(sorted), inplace);
}

}  // namespace frame_sorting_local
}  // namespace

using namespace frame_sorting_local;

std::optional<std::vector<std::string>> frame_key_column_names(const DataFrame& frame, nb::handle key) {
  if (srt_absent(key)) return std::nullopt;
  if (frame.column_multiindex && PyTuple_Check(key.ptr())) {
    if (auto pos = column_tuple_key(frame, key)) {
      if (auto name = frame::column_name_at(frame, *pos)) return std::vector<std::string>{*name};
    }
  }
  if (PyList_Check(key.ptr())) {
    if (PyList_GET_SIZE(key.ptr()) == 0) return std::nullopt;
    std::vector<std::string> names;
    for (nb::handle item : nb::iter(key)) {
      std::optional<std::string> text;
      if (frame.column_multiindex && PyTuple_Check(item.ptr())) {
        if (auto pos = column_tuple_key(frame, item)) text = frame::column_name_at(frame, *pos);
      }
      if (!text) text = column_text_for_key(frame, item);
      if (!text) return std::nullopt;
      names.push_back(std::move(*text));
    }
    return names;
  }
  if (PyTuple_Check(key.ptr())) return std::nullopt;
  if (auto text = column_text_for_key(frame, key)) return std::vector<std::string>{std::move(*text)};
  return std::nullopt;
}

void check_columns_method_dtype(const DataFrame& frame, const std::vector<std::string>& names,
                                std::string_view method) {
  for (const std::string& name : names) {
    const columnar::Column* column = frame::frame_column(frame, name);
    if (column == nullptr) continue;
    using types::DTypeKind;
    const types::DType& d = column->dtype();
    const bool orderable = d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) ||
                           d.is(DTypeKind::Float64Nullable) || d.is(DTypeKind::Datetime64) ||
                           d.is(DTypeKind::Timedelta64);
    if (orderable) continue;
    nb::object label = label_to_py(frame::frame_column_label(frame, name));
    nb::object shown = nb::steal(PyObject_Repr(label.ptr()));
    if (!shown.is_valid()) throw nb::python_error();
    raise_type_error(fmt::format("Column {} has dtype {}, cannot use method '{}' with this dtype",
                                 py_str_text(shown), column_dtype_name(*column), method));
  }
}

InPlaceResult py_frame_sort_values(DataFrame& frame, nb::handle by, nb::handle axis, nb::handle ascending,
                                   bool inplace, std::optional<std::string_view> kind, std::string_view na_position,
                                   bool ignore_index, nb::handle key) {
  srt_check_sort_kind(kind);
  const std::optional<int> ax = parse_axis(srt_absent(axis) ? nb::handle() : axis, "DataFrame");
  if (ax && *ax == 1) raise_value_error("No axis named 1 for object type DataFrame (axis=1 sort not supported)");
  std::vector<std::string> names;
  if (auto resolved = frame_key_column_names(frame, by); resolved && !PyUnicode_Check(by.ptr())) {
    names = std::move(*resolved);
  } else if (PyUnicode_Check(by.ptr())) {
    names.push_back(py_str_text(by));
  } else if (PyList_Check(by.ptr()) || PyTuple_Check(by.ptr())) {
    for (nb::handle item : nb::iter(by)) {
      if (!PyUnicode_Check(item.ptr())) raise_type_error("by must be a string or list of strings");
      names.push_back(py_str_text(item));
    }
    if (names.empty()) raise_value_error("Must pass at least one column to sort by");
  } else {
    raise_type_error("by must be a string or list of strings");
  }
  const std::vector<bool> flags = srt_ascending_flags(ascending, names.size());
  // The names are looked up before na_position is read.
  for (const std::string& name : names) {
    if (frame::frame_column(frame, name) == nullptr) {
      throw engine_error_to_pyerr(frame::FrameError::compatibility_rejected(
          fmt::format("column '{}' not found", name), ErrorCategory::KeyError));
    }
  }
  const NaPosition na = srt_value_na_position(na_position, "sort_values");
  const std::uint64_t rows = frame::frame_row_count(frame);
  std::optional<DataFrame> sorted;
  try {
    if (srt_absent(key)) {
      auto dirs = srt_flag_array(flags);
      sorted = frame::frame_sort_by_columns(frame, names, std::span<const bool>(dirs.get(), flags.size()), na);
    } else {
      std::vector<columnar::Column> keyed;
      for (const std::string& name : names) {
        const std::vector<std::string_view> all = frame::frame_column_names(frame);
        std::uint64_t pos = 0;
        while (all[pos] != name) ++pos;
        nb::object series = new_series_object(frame::frame_column_series_at(frame, pos));
        nb::object result = nb::borrow(key)(series);
        keyed.push_back(srt_key_result_column(result, rows));
      }
      const std::vector<std::uint64_t> order = srt_key_sorted_positions(std::move(keyed), flags, na, rows);
      sorted = frame::frame_take_rows(frame, order);
    }
    if (ignore_index) sorted = frame::frame_reset_index_default(std::move(*sorted));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return srt_finish(frame, std::move(*sorted), inplace);
}

InPlaceResult py_frame_sort_index(DataFrame& frame, nb::handle axis, nb::handle level, nb::handle ascending,
                                  bool inplace, std::optional<std::string_view> kind, std::string_view na_position,
                                  bool sort_remaining, bool ignore_index, nb::handle key) {
  const nb::handle axis_arg = srt_absent(axis) ? nb::handle() : axis;
  const index::MultiIndex* mi = frame::frame_row_multiindex(frame);
  if (mi != nullptr && srt_absent(key)) {
    const std::optional<int> ax = parse_axis(axis_arg, "DataFrame");
    if (!ax || *ax == 0) {
      srt_check_sort_kind(kind);
      const std::vector<std::uint64_t> order =
          multiindex_sort_permutation(*mi, level, ascending, sort_remaining, na_position);
      try {
        DataFrame sorted = frame::frame_take_rows(frame, order);
        if (ignore_index) sorted = frame::frame_reset_index_default(std::move(sorted));
        return frame_result_or_inplace(frame, std::move(sorted), inplace);
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
  }
  if (!srt_absent(level)) {
    // Only a key or axis=1 bring a MultiIndex frame here.
    if (mi != nullptr) raise_not_supported("DataFrame.sort_index(level=...) with key or axis=1");
    // A flat index is its own one level: 0, -1 or its name; anything else is refused.
    (void)resolve_flat_level(level, frame.index, nullptr);
  }
  srt_check_sort_kind(kind);
  const int ax = parse_axis(axis_arg, "DataFrame").value_or(0);
  const bool flag = parse_ascending(ascending);
  if (ax == 1 && !srt_absent(key)) raise_not_supported("DataFrame.sort_index(axis=1, key=...)");
  try {
    std::optional<DataFrame> sorted;
    if (ax == 1) {
      sorted = frame::frame_sort_columns(frame, flag);
      if (ignore_index) {
        std::vector<types::IndexLabel> labels;
        const std::uint64_t k = frame::frame_shape(*sorted).second;
        for (std::uint64_t i = 0; i < k; ++i) labels.push_back(types::IndexLabel::int64(static_cast<std::int64_t>(i)));
        sorted = frame::frame_set_axis(*sorted, std::move(labels), 1);
      }
      return srt_finish(frame, std::move(*sorted), inplace);
    }
    const NaPosition na = srt_value_na_position(na_position, "sort_index");
    if (srt_absent(key)) {
      sorted = frame::frame_sort_index(frame, flag, na);
    } else {
      const std::uint64_t rows = frame::frame_row_count(frame);
      nb::object idx = new_object(PyIndex{{}, index::index_clone(frame.index)});
      nb::object result = nb::borrow(key)(idx);
      std::vector<columnar::Column> keyed;
      keyed.push_back(srt_key_result_column(result, rows));
      const std::vector<std::uint64_t> order = srt_key_sorted_positions(std::move(keyed), {flag}, na, rows);
      sorted = frame::frame_take_rows(frame, order);
    }
    if (ignore_index) sorted = frame::frame_reset_index_default(std::move(*sorted));
    return srt_finish(frame, std::move(*sorted), inplace);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<std::vector<std::string>> subset_column_names(const DataFrame& frame, nb::handle subset) {
  if (srt_absent(subset)) return std::nullopt;
  if (PyUnicode_Check(subset.ptr())) return std::vector<std::string>{py_str_text(subset)};
  nb::object key = normalize_column_key(frame, subset);
  if (PyList_Check(key.ptr())) {
    // Labels become the texts of the columns they name; other items must be texts.
    std::vector<std::string> names;
    for (nb::handle item : nb::iter(key)) {
      if (PyUnicode_Check(item.ptr())) {
        names.push_back(py_str_text(item));
      } else if (auto text = column_text_for_key(frame, item)) {
        names.push_back(std::move(*text));
      } else {
        raise_type_error("subset must be a column name or list of column names");
      }
    }
    return names;
  }
  raise_type_error("subset must be a column name or list of column names");
}

InPlaceResult py_frame_drop_duplicates(DataFrame& frame, nb::handle subset, nb::handle keep, bool inplace,
                                       bool ignore_index) {
  const index::DuplicateKeep rule = parse_keep(keep);
  const std::optional<std::vector<std::string>> names = subset_column_names(frame, subset);
  DataFrame result = [&] {
    try {
      return frame::frame_drop_duplicates(frame, names, rule, ignore_index);
    } catch (const qv::Error& e) {
      raise_value_error(frame::frame_error_display(e));
    }
  }();
  return srt_finish(frame, std::move(result), inplace);
}

}  // namespace qv::py
