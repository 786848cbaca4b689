// A dict of columns as a frame: row labels from `index` or the Series values, one column per
// key, scalars broadcast, and dicts of dicts rewritten into dicts of lists first.
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "python/convert/py_str.h"
#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/select/series_reindex_select.h"
#include "index/index_build.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/layer_errors.h"
#include "python/convert/host_object_py.h"
#include "python/errors/py_errors.h"
#include "python/index/series_dtype_targets.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;

namespace {
namespace frame_from_dict_local {

struct NestedRewrite {
  nb::dict data;
  nb::object keys;  // a list, or invalid when the original index stays
};

bool is_series_object(nb::handle v) { return is_instance_of(v, ClassId::Series); }

// Dicts among the values: Series(inner) for each when some value is a Series, else one list
// per inner dict over the union of the inner keys (or the index).
std::optional<NestedRewrite> rewrite_nested_dict_data(nb::handle data, nb::handle index) {
  nb::list values = owned_list(PyDict_Values(data.ptr()));
  bool any_dict = false, any_series = false;
  for (nb::handle v : values) {
    any_dict = any_dict || PyDict_Check(v.ptr());
    any_series = any_series || is_series_object(v);
  }
  if (!any_dict) return std::nullopt;
  nb::list items = owned_list(PyDict_Items(data.ptr()));
  NestedRewrite out;
  if (any_series) {
    nb::object series_class = nb::module_::import_("quorvin").attr("Series");
    for (nb::handle kv : items) {
      nb::handle key = PyTuple_GET_ITEM(kv.ptr(), 0), value = PyTuple_GET_ITEM(kv.ptr(), 1);
      out.data[key] = PyDict_Check(value.ptr()) ? series_class(value) : nb::borrow(value);
    }
    return out;
  }
  for (nb::handle v : values) {
    if (PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) || PyDict_Check(v.ptr())) continue;
    if (PyObject_HasAttrString(v.ptr(), "__len__"))
      raise_value_error("Mixing dicts with non-Series may lead to ambiguous ordering.");
  }
  nb::list keys;
  if (index.is_valid() && !index.is_none()) {
    keys = owned_list(PySequence_List(index.ptr()));
  } else {
    nb::set seen;
    for (nb::handle v : values) {
      if (!PyDict_Check(v.ptr())) continue;
      nb::list inner_keys = owned_list(PyDict_Keys(v.ptr()));
      for (nb::handle k : inner_keys) {
        if (seen.contains(k)) continue;
        seen.add(k);
        keys.append(k);
      }
    }
  }
  nb::object nan = nb::float_(std::numeric_limits<double>::quiet_NaN());
  for (nb::handle kv : items) {
    nb::handle key = PyTuple_GET_ITEM(kv.ptr(), 0), value = PyTuple_GET_ITEM(kv.ptr(), 1);
    if (!PyDict_Check(value.ptr())) {
      out.data[key] = value;
      continue;
    }
    nb::list row;
    for (nb::handle k : keys) {
      PyObject* found = PyDict_GetItemWithError(value.ptr(), k.ptr());
      if (!found && PyErr_Occurred()) throw nb::python_error();
      row.append(found ? nb::handle(found) : nb::handle(nan));
    }
    out.data[key] = row;
  }
  out.keys = keys;
  return out;
}

const char* comparison_group(IndexLabelKind k) {
  switch (k) {
    case IndexLabelKind::Int64:
    case IndexLabelKind::Float64:
    case IndexLabelKind::Bool: return "number";
    case IndexLabelKind::Utf8: return "str";
    case IndexLabelKind::Timedelta64: return "Timedelta";
    case IndexLabelKind::Datetime64: return "Timestamp";
    case IndexLabelKind::Object: return "object";
    case IndexLabelKind::Period: return "Period";
    case IndexLabelKind::Interval: return "Interval";
    case IndexLabelKind::Null: return "";
  }
  return "";
}

const char* kind_type_name(IndexLabelKind k) {
  switch (k) {
    case IndexLabelKind::Int64: return "int";
    case IndexLabelKind::Float64: return "float";
    case IndexLabelKind::Bool: return "bool";
    case IndexLabelKind::Utf8: return "str";
    case IndexLabelKind::Timedelta64: return "Timedelta";
    case IndexLabelKind::Datetime64: return "Timestamp";
    case IndexLabelKind::Object: return "object";
    case IndexLabelKind::Period: return "Period";
    case IndexLabelKind::Interval: return "Interval";
    case IndexLabelKind::Null: return "NoneType";
  }
  return "object";
}

// The union of Series labels sorted; labels of two comparison groups cannot be ordered.
void sort_labels_of_one_kind(std::vector<IndexLabel>& labels) {
  const IndexLabel* first = nullptr;
  for (const IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Null)) continue;
    if (!first) {
      first = &l;
      continue;
    }
    if (std::string_view(comparison_group(l.kind())) != comparison_group(first->kind()))
      raise_type_error(fmt::format("'<' not supported between instances of '{}' and '{}'", kind_type_name(l.kind()),
                                   kind_type_name(first->kind())));
  }
  std::vector<std::uint64_t> positions(labels.size());
  for (std::uint64_t i = 0; i < positions.size(); ++i) positions[i] = i;
  sort_positions_by_label(positions, labels);
  std::vector<IndexLabel> sorted;
  sorted.reserve(labels.size());
  for (std::uint64_t p : positions) sorted.push_back(std::move(labels[p]));
  labels = std::move(sorted);
}

bool same_labels(std::span<const IndexLabel> a, std::span<const IndexLabel> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!types::label_eq(a[i], b[i])) return false;
  return true;
}

// The row labels the Series values give: the first one's when all agree, else the sorted union.
std::vector<IndexLabel> series_row_labels(const std::vector<index::Index>& indexes) {
  std::span<const IndexLabel> first = index::index_values_slice(indexes.front());
  bool all_same = true;
  for (std::size_t i = 1; i < indexes.size() && all_same; ++i)
    all_same = same_labels(first, index::index_values_slice(indexes[i]));
  if (all_same) return std::vector<IndexLabel>(first.begin(), first.end());
  std::vector<IndexLabel> out;
  absl::flat_hash_set<IndexLabel, types::IndexLabelHash, types::IndexLabelEq> seen;
  for (const index::Index& ix : indexes) {
    for (const IndexLabel& l : index::index_values_slice(ix)) {
      if (seen.insert(l).second) out.push_back(l);
    }
  }
  sort_labels_of_one_kind(out);
  return out;
}

Column series_values_on(const frame::Series& series, const std::optional<std::vector<IndexLabel>>& row_labels) {
  if (!row_labels || same_labels(*row_labels, index::index_values_slice(series.index)))
    return columnar::column_clone(series.values);
  try {
    return frame::series_reindex_labels(series, *row_labels).values;
  } catch (const qv::Error& e) {
    throw reindex_error_to_value_error(e);
  }
}

class LengthCheck {
 public:
  void check(std::uint64_t n) {
    if (!expected_) {
      expected_ = n;
    } else if (*expected_ != n) {
      raise_value_error("All arrays must be of the same length");
    }
  }
  const std::optional<std::uint64_t>& expected() const { return expected_; }

 private:
  std::optional<std::uint64_t> expected_;
};


std::vector<Scalar> cell_values_of_sequence(nb::handle seq, const FrameDataRequest& r) {
  nb::object fast = nb::steal(PySequence_Fast(seq.ptr(), "expected a sequence"));
  if (!fast.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  std::vector<Scalar> values;
  values.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) values.push_back(data_cell_value(PySequence_Fast_GET_ITEM(fast.ptr(), i), r));
  return values;
}

// The column of a list value (its length already checked).
Column list_column(nb::handle list, const FrameDataRequest& r) {
  const auto n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  if (!r.dtype_is_object_or_masked_int) {
    // Same column as the element route, read without making scalars.
    if (std::optional<Column> c = py_float_list_to_column(list)) return std::move(*c);
    if (std::optional<Column> c = py_int_list_to_column(list)) return std::move(*c);
  }
  if (std::optional<Column> c = numpy_scalar_list_to_column(list)) return std::move(*c);
  if (std::optional<Column> c = exact_str_list_to_utf8_column(list, 0, n)) return std::move(*c);
  return scalars_to_data_column(r.dtype_is_object_or_masked_int, r.dtype_is_object, cell_values_of_sequence(list, r));
}

}  // namespace frame_from_dict_local
}  // namespace

DataFrame frame_from_dict(const FrameDataRequest& r) {
  using namespace frame_from_dict_local;
  if (std::optional<NestedRewrite> nested = rewrite_nested_dict_data(r.data, r.index)) {
    nb::handle index = nested->keys.is_valid() ? nb::handle(nested->keys) : r.index;
    return py_dataframe_new(nested->data, index, r.columns, r.dtype);
  }
  // A snapshot of the pairs: conversions run Python code that could change the dict.
  nb::list items = owned_list(PyDict_Items(r.data.ptr()));

  std::optional<std::vector<IndexLabel>> row_labels;
  const bool has_index = r.index.is_valid() && !r.index.is_none();
  if (has_index) {
    row_labels = py_to_axis_index(r.index, 0);
  } else {
    std::vector<index::Index> series_indexes;
    for (nb::handle kv : items) {
      nb::handle value = PyTuple_GET_ITEM(kv.ptr(), 1);
      if (auto ix = try_read_shared<PySeries>(value, [](const PySeries& s) { return s.value.index; }))
        series_indexes.push_back(std::move(*ix));
    }
    if (!series_indexes.empty()) row_labels = series_row_labels(series_indexes);
  }

  ColumnSet set;
  std::vector<std::pair<std::string, Scalar>> deferred;
  LengthCheck lengths;
  auto store = [&](std::string name, Column column) {
    if (set.contains(name)) {
      set.columns.insert_or_assign(std::move(name), std::move(column));
    } else {
      set.put(std::move(name), std::move(column));
    }
  };
  for (nb::handle kv : items) {
    nb::handle key = PyTuple_GET_ITEM(kv.ptr(), 0), value = PyTuple_GET_ITEM(kv.ptr(), 1);
    std::string name = dict_key_text(key);
    reject_python_set(value);
    if (auto col = try_read_shared<PySeries>(value, [&](const PySeries& s) { return series_values_on(s.value, row_labels); })) {
      store(std::move(name), std::move(*col));
      continue;
    }
    if (auto col = try_read_shared<PyCategorical>(value, [](const PyCategorical& c) { return columnar::column_clone(c.value.values); })) {
      lengths.check(columnar::column_len(*col));
      store(std::move(name), std::move(*col));
      continue;
    }
    if (std::optional<Column> col = py_to_engine_column(value)) {
      lengths.check(columnar::column_len(*col));
      store(std::move(name), std::move(*col));
      continue;
    }
    if (PyList_Check(value.ptr())) {
      lengths.check(static_cast<std::uint64_t>(PyList_GET_SIZE(value.ptr())));
      store(std::move(name), list_column(value, r));
      continue;
    }
    if (PyTuple_Check(value.ptr())) {
      std::vector<Scalar> values = cell_values_of_sequence(value, r);
      lengths.check(values.size());
      store(std::move(name),
            scalars_to_data_column(r.dtype_is_object_or_masked_int, r.dtype_is_object, std::move(values)));
      continue;
    }
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) && !PyDict_Check(value.ptr())) {
      nb::object it = nb::steal(PyObject_GetIter(value.ptr()));
      if (it.is_valid()) {
        std::vector<Scalar> values;
        while (PyObject* raw = PyIter_Next(it.ptr())) {
          nb::object item = nb::steal(raw);
          values.push_back(data_cell_value(item, r));
        }
        if (PyErr_Occurred()) throw nb::python_error();
        lengths.check(values.size());
        store(std::move(name),
              scalars_to_data_column(r.dtype_is_object_or_masked_int, r.dtype_is_object, std::move(values)));
        continue;
      }
      PyErr_Clear();
    }
    Scalar cell = data_cell_value(value, r);
    if (row_labels) {
      store(std::move(name), repeat_scalar_column(cell, row_labels->size()));
    } else {
      if (!set.contains(name)) set.order.push_back(name);
      deferred.emplace_back(std::move(name), std::move(cell));
    }
  }
  if (!deferred.empty()) {
    if (!lengths.expected()) raise_value_error("If using all scalar values, you must pass an index");
    for (auto& [name, cell] : deferred) set.columns.insert_or_assign(name, repeat_scalar_column(cell, *lengths.expected()));
  }
  index::Index row_index = row_labels ? index::index_new(std::move(*row_labels))
                                      : index::default_range_index(static_cast<std::int64_t>(lengths.expected().value_or(0)));
  if (r.column_names) {
    const std::uint64_t rows = index::index_len(row_index);
    ColumnSet requested;
    for (const std::string& name : *r.column_names) {
      if (requested.contains(name)) {
        requested.order.push_back(name);
        continue;
      }
      auto it = set.columns.find(name);
      requested.put(name, it != set.columns.end() ? std::move(it->second)
                                                  : repeat_scalar_column(Scalar::null(types::NullKind::NaN), rows));
    }
    set = std::move(requested);
  }
  return assemble_frame(std::move(row_index), std::move(set));
}

}  // namespace qv::py
