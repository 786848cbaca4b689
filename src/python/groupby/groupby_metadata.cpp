// The members of DataFrameGroupBy that describe its groups: keys, grouper, level, ngroups,
// groups, indices, dtypes, iteration, and the printed form of the `groups` dict.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/positional_ops.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "index/index.h"
#include "index/index_build.h"
#include "python/args/arg_checks.h"
#include "python/args/dtype_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/module/class_catalogue.h"
#include "python/module/class_objects.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace groupby_metadata_local {

nb::object str_list(const std::vector<std::string>& names) {
  nb::list out;
  for (const std::string& name : names) out.append(nb::str(name.c_str(), name.size()));
  return out;
}

nb::object keys_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  if (state->key_columns.size() == 1) {
    const std::string& name = state->key_columns.front();
    return nb::str(name.c_str(), name.size());
  }
  return str_list(state->key_columns);
}

nb::object grouper_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  return str_list(state->key_columns);
}

nb::object level_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  return nb::none();
}

nb::object ngroups_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  const frame::FrameGrouping grouping = py_frame_groupby(*state);
  const std::uint64_t n = frame::frame_group_count(grouping) + state->unused_categories.size();
  return nb::int_(n);
}

nb::object groups_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  const std::vector<GroupEntry> groups = groupby_groups(*state, true);
  return group_dict(group_key_labels(*state, groups), groups, &*state);
}

nb::object indices_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  const std::vector<GroupEntry> groups = groupby_groups(*state, true);
  return group_dict(group_key_labels(*state, groups), groups, nullptr);
}

// The caller's columns (private key columns left out), labels restored.
frame::DataFrame public_frame(const PyDataFrameGroupBy& state) {
  const std::vector<std::string> names = public_column_names(state);
  return finish_group_frame(state, frame::select_columns(state.frame, names));
}

nb::object column_dtype_object(const columnar::Column& column, nb::handle numpy) {
  if (auto plain = plain_numpy_dtype_name(column)) return numpy.attr("dtype")(nb::str(plain->c_str()));
  return column_dizuro_dtype(column);
}

nb::object dtypes_getter(nb::handle self) {
  auto state = borrow_groupby(self);
  warn_future(
      "DataFrameGroupBy.dtypes is deprecated and will be removed in a future version. Check the dtypes on "
      "the base object instead");
  const frame::DataFrame shown = public_frame(*state);
  const std::vector<GroupEntry> groups = groupby_groups(*state, false);
  nb::object numpy = nb::module_::import_("numpy");
  frame::ColumnMap columns;
  for (std::string_view name : frame::frame_column_names(shown)) {
    const columnar::Column* column = frame::frame_column(shown, name);
    nb::object dtype = column_dtype_object(*column, numpy);
    std::vector<types::Scalar> cells(groups.size(), py_to_cell_value(dtype));
    columns.insert_or_assign(std::string(name), columnar::column_from_scalars(std::move(cells)));
  }
  index::Index rows = state->as_index ? group_key_index(*state, groups)
                                      : index::default_range_index(static_cast<std::int64_t>(groups.size()));
  frame::DataFrame out = frame::frame_with_index(shown, std::move(rows), std::move(columns));
  if (state->as_index) {
    // Several keys: the key MultiIndex becomes the row MultiIndex of the result.
    if (const auto& mi = out.index.row_multiindex()) out.row_multiindex = *mi;
  }
  return new_dataframe_object(std::move(out));
}

// The printed form of the groups dict: a local, minimal take on the display rules of
// nested values (quoted texts, tuples, sequences, at most 100 items each).
constexpr std::size_t kMaxShown = 100;
constexpr int kMaxDepth = 3;

// The module's index classes print as sequences although they refuse item assignment.
bool is_index_object(nb::handle obj) {
  for (ClassId id : {ClassId::Index, ClassId::RangeIndex, ClassId::DatetimeIndex, ClassId::TimedeltaIndex,
                     ClassId::PeriodIndex, ClassId::CategoricalIndex, ClassId::IntervalIndex, ClassId::MultiIndex,
                     ClassId::LinkedIndex, ClassId::LinkedRangeIndex, ClassId::LinkedDatetimeIndex,
                     ClassId::LinkedTimedeltaIndex}) {
    if (is_instance_of(obj, id)) return true;
  }
  return false;
}

bool is_listlike(nb::handle obj) {
  if (PyList_Check(obj.ptr()) || is_index_object(obj)) return true;
  return nb::hasattr(obj, "__iter__") && nb::hasattr(obj, "__len__") && nb::hasattr(obj, "__setitem__") &&
         !PyUnicode_Check(obj.ptr()) && !PyDict_Check(obj.ptr());
}

std::string pprint_thing(nb::handle obj, int depth, bool quote);

std::string pprint_sequence(nb::handle obj, int depth, const char* open, const char* close, bool one_comma) {
  std::string out = open;
  std::size_t count = 0;
  bool more = false;
  nb::object it = nb::steal(PyObject_GetIter(obj.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    if (count == kMaxShown) {
      more = true;
      break;
    }
    if (count) out += ", ";
    out += pprint_thing(item, depth + 1, true);
    ++count;
  }
  if (PyErr_Occurred()) throw nb::python_error();
  if (more) out += ", ...";
  if (one_comma && count == 1) out += ",";
  out += close;
  return out;
}

std::string pprint_thing(nb::handle obj, int depth, bool quote) {
  if (depth >= kMaxDepth) return py_str_text(obj);
  if (PyUnicode_Check(obj.ptr())) {
    std::string text = py_str_text(obj);
    return quote ? "'" + text + "'" : text;
  }
  if (PyTuple_Check(obj.ptr())) return pprint_sequence(obj, depth, "(", ")", true);
  if (is_listlike(obj)) return pprint_sequence(obj, depth, "[", "]", false);
  return py_str_text(obj);
}

std::string pprint_dict(nb::handle dict) {
  std::string out = "{";
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  std::size_t count = 0;
  // A copy of the items keeps iteration safe should a value's printing touch the dict.
  nb::object items = nb::steal(PyDict_Items(dict.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
  for (pos = 0; pos < n; ++pos) {
    if (count == kMaxShown) {
      out += ", ...";
      break;
    }
    PyObject* pair = PyList_GET_ITEM(items.ptr(), pos);
    key = PyTuple_GET_ITEM(pair, 0);
    value = PyTuple_GET_ITEM(pair, 1);
    if (count) out += ", ";
    out += pprint_thing(key, 1, true);
    out += ": ";
    out += pprint_thing(value, 1, true);
    ++count;
  }
  out += "}";
  return out;
}

}  // namespace groupby_metadata_local
}  // namespace

std::span<PyGetSetDef> groupby_listing_getters() {
  using namespace groupby_metadata_local;
  static PyGetSetDef getters[] = {
      QV_GROUPBY_GETTER("keys", keys_getter, "The key column name, or the list of them for several keys."),
      QV_GROUPBY_GETTER("grouper", grouper_getter, "The key column names as a list."),
      QV_GROUPBY_GETTER("level", level_getter, "Always None."),
      QV_GROUPBY_GETTER("ngroups", ngroups_getter, "The number of groups."),
      QV_GROUPBY_GETTER("groups", groups_getter, "Each group's key mapped to the Index of its row labels."),
      QV_GROUPBY_GETTER("indices", indices_getter, "Each group's key mapped to an int64 array of its row positions."),
      QV_GROUPBY_GETTER("dtypes", dtypes_getter, "The dtypes of each group's columns (deprecated)."),
  };
  return getters;
}

nb::object groupby_iter(nb::handle self) {
  using namespace groupby_metadata_local;
  auto state = borrow_groupby(self);
  const std::vector<GroupEntry> groups = groupby_groups(*state, false);
  const auto keys = group_key_labels(*state, groups);
  const frame::DataFrame shown = public_frame(*state);
  nb::object numpy = nb::module_::import_("numpy");
  // Every pair is made before anything is handed out, so later changes do not leak in.
  nb::list pairs;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    nb::object key;
    const auto& labels = g < keys.size() ? keys[g] : std::vector<types::IndexLabel>{groups[g].key};
    if (labels.size() == 1) {
      key = label_to_py(labels.front());
    } else {
      nb::list key_items;
      for (const auto& label : labels) key_items.append(numpy_flavoured(label, numpy));
      key = nb::tuple(key_items);
    }
    nb::object group_frame = new_dataframe_object(frame::frame_take_rows_checked(shown, groups[g].rows));
    pairs.append(nb::make_tuple(key, group_frame));
  }
  return nb::iter(pairs);
}

PyObject* pretty_dict_repr(PyObject* self) {
  return function_entry([&]() -> nb::object {
    const std::string text = groupby_metadata_local::pprint_dict(self);
    return nb::str(text.c_str(), text.size());
  });
}

}  // namespace qv::py
