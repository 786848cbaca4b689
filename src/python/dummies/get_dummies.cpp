// get_dummies: indicator columns for the encoded columns of a table, or for one variable.
#include <optional>

#include <nanobind/stl/string.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/dummies/dummy_encode.h"
#include "types/time_text.h"
#include "python/dummies/labelled_frame.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_column_keys.h"
#include "python/module/class_values.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/series/series_from_python.h"

namespace qv::py {

namespace {
namespace get_dummies_local {

using types::IndexLabel;
using types::IndexLabelKind;
using types::NullKind;

bool present(nb::handle h) { return h.is_valid() && !h.is_none(); }


[[noreturn]] void raise_not_text(nb::handle obj) {
  raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", py_type_name(obj)));
}

std::string text_of(nb::handle obj) {
  if (!PyUnicode_Check(obj.ptr())) raise_not_text(obj);
  return nb::cast<std::string>(obj);
}

DummyDtype resolve_dtype(nb::handle dtype) {
  if (!present(dtype)) return {};
  const NarrowArg narrow = dtype_arg_width(dtype);
  if (narrow.flavour == 0 || narrow.flavour == 1) return DummyDtype::of(narrow.flavour, narrow.code);
  const std::string name = dtype_arg_name(dtype);
  if (name == "O" || name == "object") raise_value_error("dtype=object is not a valid dtype for get_dummies");
  const std::string parsed = py::dtype_name(py_to_dtype(dtype));
  if (parsed == "bool") return DummyDtype::of(2);
  if (parsed == "boolean") return DummyDtype::of(3);
  if (parsed == "int64") return DummyDtype::of(4);
  if (parsed == "Int64") return DummyDtype::of(4, 1);
  if (parsed == "float64") return DummyDtype::of(5);
  if (parsed == "Float64") return DummyDtype::of(5, 1);
  raise_not_supported(fmt::format("get_dummies with dtype={}", parsed));
}

// The `columns` argument as the encode list; a name that is no column is a KeyError.
std::optional<std::vector<std::string>> encode_list(const frame::DataFrame& frame, nb::handle columns) {
  if (!present(columns)) return std::nullopt;
  std::vector<std::string> names;
  if (PyList_Check(columns.ptr())) {
    nb::list items = nb::borrow<nb::list>(columns);
    for (nb::handle item : items) {
      if (PyUnicode_Check(item.ptr())) {
        names.push_back(nb::cast<std::string>(item));
      } else if (auto text = column_text_for_key(frame, item)) {
        names.push_back(*text);
      } else {
        names.push_back(nb::cast<std::string>(nb::str(item)));
      }
    }
  } else if (PyUnicode_Check(columns.ptr()) || (!PyTuple_Check(columns.ptr()) && has_iter(columns))) {
    raise_type_error("Can't extract `str` to `Vec`");
  } else {
    names = arg_str_list(columns, "");
  }
  // Names that are not columns would be dropped without a word: name them instead.
  std::vector<IndexLabel> missing;
  for (const auto& name : names) {
    if (frame::frame_column(frame, name) == nullptr) missing.push_back(types::label_from_str(name));
  }
  if (!missing.empty()) raise_labels_not_found(missing);
  return names;
}

std::string dummy_level_text(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return std::to_string(label.as_int64());
    case IndexLabelKind::Utf8: return label.as_utf8();
    // The text of the time value itself (a Python object's default text would name its address).
    case IndexLabelKind::Datetime64: return types::timestamp_default_text(label.as_datetime_ns());
    case IndexLabelKind::Timedelta64:
    case IndexLabelKind::Period:
    case IndexLabelKind::Interval: return types::label_to_string(label);
    default: break;
  }
  if (label.is(IndexLabelKind::Null)) {
    switch (label.null_kind()) {
      case NullKind::Null: return "<NA>";
      case NullKind::NaN: return "nan";
      case NullKind::NaT: return "NaT";
    }
  }
  return nb::cast<std::string>(nb::str(label_to_py(label)));
}

void append_prefixed(std::vector<LabelledColumn>& out, std::vector<LabelledColumn> entries,
                     const std::string& prefix, std::string_view sep) {
  for (auto& e : entries) {
    std::string name = prefix;
    name += sep;
    name += dummy_level_text(e.label);
    out.push_back({types::label_from_str(name), std::move(e.column)});
  }
}

frame::DataFrame table_route(const frame::DataFrame& frame, nb::handle prefix, std::string_view sep, bool dummy_na,
                             nb::handle columns, bool drop_first, DummyDtype dtype) {
  const auto names = frame::frame_column_names(frame);
  // Encoded columns by position, each with its place in the encode list (for `prefix`): a listed
  // name stands for every column bearing it, so repeated labels are all encoded.
  std::vector<std::string> encode;
  std::vector<std::pair<std::uint64_t, std::size_t>> encoded_at;
  if (auto listed = encode_list(frame, columns)) {
    encode = std::move(*listed);
    for (std::size_t i = 0; i < encode.size(); ++i) {
      for (std::uint64_t j = 0; j < names.size(); ++j) {
        if (names[j] == encode[i]) encoded_at.emplace_back(j, i);
      }
    }
  } else {
    for (const std::uint64_t j : default_dummy_positions(frame)) {
      encoded_at.emplace_back(j, encode.size());
      encode.emplace_back(names[j]);
    }
  }
  if (present(prefix) && !PyUnicode_Check(prefix.ptr())) {
    const Py_ssize_t n = PyObject_Length(prefix.ptr());
    if (n < 0) {
      PyErr_Clear();
    } else if (static_cast<std::size_t>(n) != encode.size()) {
      raise_value_error(fmt::format(
          "Length of 'prefix' ({}) did not match the length of the columns being encoded ({}).", n, encode.size()));
    }
  }
  std::vector<bool> encoded(names.size(), false);
  for (const auto& [j, i] : encoded_at) encoded[j] = true;
  std::vector<LabelledColumn> entries;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (encoded[j]) continue;
    entries.push_back({frame::frame_column_label(frame, names[j]), columnar::column_clone(*frame::frame_column_at(frame, j))});
  }
  for (const auto& [j, i] : encoded_at) {
    const std::string& name = encode[i];
    std::string prefix_text;
    if (!present(prefix)) {
      prefix_text = name;
    } else if (PyUnicode_Check(prefix.ptr())) {
      prefix_text = nb::cast<std::string>(prefix);
    } else if (PyDict_Check(prefix.ptr())) {
      prefix_text = text_of(prefix[nb::str(name.data(), name.size())]);
    } else {
      prefix_text = text_of(prefix[nb::int_(i)]);
    }
    const columnar::Column* column = frame::frame_column_at(frame, j);
    if (column == nullptr) continue;
    append_prefixed(entries, encode_dummies(*column, dummy_na, drop_first, dtype), prefix_text, sep);
  }
  return frame_from_labelled_columns(index::index_clone(frame.index), std::move(entries));
}

frame::DataFrame variable_route(nb::handle data, nb::handle prefix, std::string_view sep, bool dummy_na,
                                bool drop_first, DummyDtype dtype) {
  frame::Series series = series_from_python_data(data, nb::handle(), nb::handle());
  std::optional<std::string> prefix_text;
  if (present(prefix)) prefix_text = nb::cast<std::string>(nb::str(prefix));
  if (dummy_na && !prefix_text && series.values.utf8_flag()) {
    raise_not_supported(
        "get_dummies of a string Series with dummy_na: dizuro labels the missing level dizuro.NA, which a column "
        "label here cannot hold apart from None");
  }
  std::vector<LabelledColumn> entries = encode_dummies(series.values, dummy_na, drop_first, dtype);
  if (prefix_text) {
    std::vector<LabelledColumn> named;
    append_prefixed(named, std::move(entries), *prefix_text, sep);
    entries = std::move(named);
  }
  return frame_from_labelled_columns(index::index_clone(series.index), std::move(entries));
}

}  // namespace get_dummies_local
}  // namespace

nb::object get_dummies_function(nb::handle args, nb::handle kwargs);

nb::object get_dummies_function(nb::handle args, nb::handle kwargs) {
  using namespace get_dummies_local;
  static const Signature sig("get_dummies", {pos_required("data"), pos("prefix"), pos("prefix_sep"), pos("dummy_na"),
                                             pos("columns"), pos("drop_first"), pos("dtype")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string sep(a.given(2) ? arg_str(a[2], "prefix_sep") : std::string_view("_"));
  const bool dummy_na = arg_flag(a, 3, "dummy_na", false);
  const bool drop_first = arg_flag(a, 5, "drop_first", false);
  const DummyDtype dtype = resolve_dtype(a.given(6) ? a[6] : nb::handle());
  nb::handle prefix = a.given(1) ? a[1] : nb::handle();
  if (PyDataFrame* value = downcast<PyDataFrame>(a[0])) {
    SharedRef<PyDataFrame> ref = borrow_shared(*value, nb::borrow(a[0]));
    return new_dataframe_object(
        table_route(ref->value, prefix, sep, dummy_na, a.given(4) ? a[4] : nb::handle(), drop_first, dtype));
  }
  return new_dataframe_object(variable_route(a[0], prefix, sep, dummy_na, drop_first, dtype));
}

}  // namespace qv::py
