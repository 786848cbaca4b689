// merge_asof: argument checks, the tolerance in the key's units, differently named keys,
// and the both-index route through a private column.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/select/column_edit.h"
#include "join/asof_merge.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/private_names.h"
#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace merge_asof_entry_local {

using frame::DataFrame;
using types::DTypeKind;

bool absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

struct AsofCall {
  std::optional<std::string> on, left_on, right_on;
  nb::handle by, left_by, right_by;
  std::optional<std::pair<std::string, std::string>> suffixes;
  nb::handle tolerance;
  bool allow_exact_matches = true;
  std::string direction = "backward";
};

// A str gives one name, a list or tuple of str its names; another form of a given `by`
// argument is a TypeError rather than silently dropped.
std::optional<std::vector<std::string>> by_names(nb::handle by, std::string_view arg) {
  if (absent(by)) return std::nullopt;
  if (PyUnicode_Check(by.ptr()) || PyList_Check(by.ptr()) || PyTuple_Check(by.ptr())) {
    if (auto names = column_name_list(by)) return names;
  }
  raise_type_error(fmt::format("{} must be a column name or a list of column names", arg));
}

[[noreturn]] void raise_incompatible(nb::handle tolerance, std::string_view dtype) {
  throw merge_error(fmt::format("incompatible tolerance {}, must be compat with type {}",
                                nb::str(tolerance).c_str(), dtype));
}

bool has_index(nb::handle v) {
  return !PyFloat_Check(v.ptr()) && Py_TYPE(v.ptr())->tp_as_number && Py_TYPE(v.ptr())->tp_as_number->nb_index;
}

std::optional<double> tolerance_in_key_units(nb::handle tolerance, const DataFrame& left, const std::string& key) {
  if (absent(tolerance)) return std::nullopt;
  const columnar::Column* column = frame::frame_column(left, key);
  if (!column) return std::nullopt;
  const DTypeKind kind = column->dtype().kind();
  const bool is_bool = PyBool_Check(tolerance.ptr());
  double value = 0.0;
  switch (kind) {
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable: {
      if (is_bool || !has_index(tolerance)) raise_incompatible(tolerance, "dtype('int64')");
      nb::object index = nb::steal(PyNumber_Index(tolerance.ptr()));
      if (!index.is_valid()) throw nb::python_error();
      const long long v = PyLong_AsLongLong(index.ptr());
      if (v == -1 && PyErr_Occurred()) throw nb::python_error();
      value = static_cast<double>(v);
      break;
    }
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable: {
      if (is_bool) raise_incompatible(tolerance, "dtype('float64')");
      if (PyFloat_Check(tolerance.ptr())) {
        value = PyFloat_AsDouble(tolerance.ptr());
      } else if (has_index(tolerance)) {
        nb::object index = nb::steal(PyNumber_Index(tolerance.ptr()));
        if (!index.is_valid()) throw nb::python_error();
        value = PyLong_AsDouble(index.ptr());
        if (value == -1.0 && PyErr_Occurred()) throw nb::python_error();
      } else {
        raise_incompatible(tolerance, "dtype('float64')");
      }
      break;
    }
    case DTypeKind::Datetime64:
    case DTypeKind::Timedelta64: {
      const char* dtype = kind == DTypeKind::Datetime64 ? "dtype('<M8[ns]')" : "dtype('<m8[ns]')";
      if (is_bool) raise_incompatible(tolerance, dtype);
      if (const PyTimedelta* td = downcast<PyTimedelta>(tolerance)) {
        value = static_cast<double>(td->value);
      } else if (nb::isinstance(tolerance, nb::module_::import_("datetime").attr("timedelta"))) {
        value = static_cast<double>(py_timedelta_to_ns(tolerance));
      } else {
        raise_incompatible(tolerance, dtype);
      }
      break;
    }
    default: throw merge_error("key must be integer, timestamp or float");
  }
  if (value < 0.0) throw merge_error("tolerance must be positive");
  return value;
}

join::AsofDirection parse_direction(std::string_view direction) {
  if (direction == "backward") return join::AsofDirection::Backward;
  if (direction == "forward") return join::AsofDirection::Forward;
  if (direction == "nearest") return join::AsofDirection::Nearest;
  raise_value_error(
      fmt::format("invalid direction '{}'; expected 'backward', 'forward', or 'nearest'", direction));
}

// Steps on column keys: key, direction, tolerance, by names, overlap, engine, suffixes.
DataFrame asof_on_columns(const DataFrame& left, const DataFrame& right_in, const AsofCall& call) {
  DataFrame right = frame::frame_clone(right_in);
  std::string key;
  if (call.on) {
    key = *call.on;
  } else if (call.left_on) {
    key = *call.left_on;
    // A differently named right key is renamed on a copy, so the right table keeps its own key.
    if (call.right_on) right = right_keys_renamed(right, {key}, {*call.right_on}, "merge_asof");
  } else if (call.right_on) {
    key = *call.right_on;
  } else {
    raise_value_error("merge_asof requires an `on` or `left_on`/`right_on` column");
  }
  const join::AsofDirection direction = parse_direction(call.direction);
  join::AsofOptions options;
  if (std::optional<double> tolerance = tolerance_in_key_units(call.tolerance, left, key)) {
    options.tolerance_present = true;
    options.tolerance = *tolerance;
  }
  if (auto by = by_names(call.by, "by")) {
    options.by = std::move(by);
  } else {
    std::optional<std::vector<std::string>> left_by = by_names(call.left_by, "left_by");
    std::optional<std::vector<std::string>> right_by = by_names(call.right_by, "right_by");
    if (left_by && right_by) {
      if (left_by->size() != right_by->size()) throw merge_error("left_by and right_by must be the same length");
      right = right_keys_renamed(right, *left_by, *right_by, "merge_asof");
    }
    options.by = left_by ? std::move(left_by) : std::move(right_by);
  }
  options.allow_exact_matches = call.allow_exact_matches;
  std::vector<std::string> keys{key};
  if (options.by) keys.insert(keys.end(), options.by->begin(), options.by->end());
  require_unique_key_labels(left, keys);
  require_unique_key_labels(right, keys);
  std::vector<std::string> overlap;
  for (std::string_view name : frame::frame_column_names(left)) {
    if (name == key) continue;
    if (options.by && std::find(options.by->begin(), options.by->end(), name) != options.by->end()) continue;
    if (frame::frame_column(right, name) != nullptr) overlap.emplace_back(name);
  }
  DataFrame out = [&] {
    try {
      return join::merge_asof_frames(left, right, key, direction, options);
    } catch (const qv::Error& e) {
      raise_value_error(frame::frame_error_display(e));
    }
  }();
  return with_overlap_suffixes(std::move(out), overlap, call.suffixes);
}

}  // namespace merge_asof_entry_local
}  // namespace

nb::object merge_asof_function(nb::handle args, nb::handle kwargs) {
  using namespace merge_asof_entry_local;
  static const Signature sig("merge_asof",
                             {pos_required("left"), pos_required("right"), pos("on"), pos("left_on"), pos("right_on"),
                              pos("left_index"), pos("right_index"), pos("by"), pos("left_by"), pos("right_by"),
                              pos("suffixes"), pos("tolerance"), pos("allow_exact_matches"), pos("direction")});
  BoundArgs a = sig.bind(args, kwargs);
  DataFrame left = frame::frame_clone(arg_object<PyDataFrame>(a[0], "left", "DataFrame").value);
  DataFrame right = frame::frame_clone(arg_object<PyDataFrame>(a[1], "right", "DataFrame").value);
  AsofCall call;
  auto opt_text = [&](std::size_t i, std::string_view name) -> std::optional<std::string> {
    if (!a.given(i)) return std::nullopt;
    if (auto text = arg_opt_str(a[i], name)) return std::string(*text);
    return std::nullopt;
  };
  call.on = opt_text(2, "on");
  call.left_on = opt_text(3, "left_on");
  call.right_on = opt_text(4, "right_on");
  const bool left_index = arg_flag(a, 5, "left_index", false);
  const bool right_index = arg_flag(a, 6, "right_index", false);
  call.by = a[7];
  call.left_by = a[8];
  call.right_by = a[9];
  call.suffixes = two_text_suffixes(a[10]);
  call.tolerance = a[11];
  call.allow_exact_matches = arg_flag(a, 12, "allow_exact_matches", true);
  if (a.given(13)) call.direction = std::string(arg_str(a[13], "direction"));

  if (left_index || right_index) {
    if (!left_index || !right_index || call.on || call.left_on || call.right_on) {
      raise_not_supported("merge_asof with one side on its index and the other on a column");
    }
    std::string key = untaken_column_name(right, untaken_column_name(left, "\x01" "asof-index"));
    while (frame::frame_column(left, key) != nullptr) key = untaken_column_name(right, untaken_column_name(left, key));
    DataFrame l = frame_with_index_column(left, key);
    DataFrame r = frame_with_index_column(right, key);
    call.on = key;
    DataFrame out = asof_on_columns(l, r, call);
    try {
      out = frame::frame_without_column(out, key);
      out = frame::frame_set_row_index(out, index::index_clone(left.index));
      if (const index::MultiIndex* mi = frame::frame_row_multiindex(left)) {
        out = frame::frame_with_row_multiindex(std::move(out), index::multiindex_clone(*mi));
      }
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
    return new_dataframe_object(std::move(out));
  }
  DataFrame out = asof_on_columns(left, right, call);
  // Every left row is kept in order, so the left row MultiIndex still applies.
  if (const index::MultiIndex* mi = frame::frame_row_multiindex(left);
      mi != nullptr && frame::frame_row_multiindex(out) == nullptr) {
    try {
      out = frame::frame_with_row_multiindex(std::move(out), index::multiindex_clone(*mi));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return new_dataframe_object(std::move(out));
}

}  // namespace qv::py
