// json_normalize: parsed JSON data (dicts and lists) to a table, nested dicts flattened into
// dotted column names, or lists of records picked out along a key path with values of the
// enclosing objects repeated on every record's row.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "frame/select/frame_rename.h"
#include "index/index.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/module/type_objects.h"
#include "python/readers/record_readers.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py {

namespace {
namespace json_normalize_local {

using types::Scalar;

struct FlatPair {
  std::string name;
  nb::object value;
};

std::string utf8_of(PyObject* text) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(text, &n);
  if (s == nullptr) throw nb::python_error();
  return std::string(s, static_cast<std::size_t>(n));
}

std::string str_text(nb::handle obj) {
  nb::object s = nb::steal(PyObject_Str(obj.ptr()));
  if (!s.is_valid()) throw nb::python_error();
  return utf8_of(s.ptr());
}

std::string repr_text(nb::handle obj) {
  nb::object s = nb::steal(PyObject_Repr(obj.ptr()));
  if (!s.is_valid()) throw nb::python_error();
  return utf8_of(s.ptr());
}

// Nesting deeper than the interpreter allows its own calls is refused like a runaway
// recursion; the walks below keep their own stacks, so the limit is all that bounds them.
void check_depth(std::size_t depth, std::string_view what) {
  if (depth > static_cast<std::size_t>(Py_GetRecursionLimit())) {
    raise_py(PyExc_RecursionError, fmt::format("maximum recursion depth exceeded while {}", what));
  }
}

// Depth first, in each dict's own order. Runs no Python code between the steps, so the dicts
// cannot change under the walk; the pairs keep their values alive for the conversions that
// follow, which may.
void flatten_dict(nb::handle dict, std::string_view sep, std::optional<std::uint64_t> max_level,
                  std::vector<FlatPair>& out) {
  struct Level {
    nb::object dict;
    Py_ssize_t pos = 0;
    std::size_t prefix_len = 0;  // the level's prefix is that much of `name`
    std::uint64_t level = 0;
  };
  std::vector<Level> path;
  // The dicts on the current path: one met again would be flattened forever.
  std::unordered_set<PyObject*> on_path;
  // One name buffer for the whole walk, so deep nesting does not copy every prefix.
  std::string name;
  path.push_back(Level{nb::borrow(dict), 0, 0, 0});
  on_path.insert(dict.ptr());
  while (!path.empty()) {
    Level& top = path.back();
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    if (!PyDict_Next(top.dict.ptr(), &top.pos, &key, &value)) {
      on_path.erase(top.dict.ptr());
      path.pop_back();
      continue;
    }
    if (!PyUnicode_Check(key)) {
      raise_type_error(fmt::format("dict keys must be str to become column names, not '{}'", Py_TYPE(key)->tp_name));
    }
    name.resize(top.prefix_len);
    if (top.prefix_len > 0) name += sep;
    name += utf8_of(key);
    const bool expand = PyDict_Check(value) && (!max_level || top.level < *max_level);
    if (!expand) {
      out.push_back(FlatPair{name, nb::borrow(value)});
      continue;
    }
    if (on_path.contains(value)) {
      raise_py(PyExc_RecursionError, fmt::format("cannot flatten a dict that contains itself (at '{}')", name));
    }
    check_depth(path.size() + 1, "flattening a nested dict");
    const std::uint64_t level = top.level + 1;  // `top` dangles once the path grows
    on_path.insert(value);
    path.push_back(Level{nb::borrow(value), 0, name.size(), level});
  }
}

nb::dict flattened_dict(nb::handle dict, std::string_view sep, std::optional<std::uint64_t> max_level) {
  std::vector<FlatPair> pairs;
  flatten_dict(dict, sep, max_level, pairs);
  nb::dict out;
  for (const FlatPair& p : pairs) {
    // Later pairs of the same name win, as dict insertion gives.
    if (PyDict_SetItem(out.ptr(), nb::str(p.name.data(), p.name.size()).ptr(), p.value.ptr()) != 0) {
      throw nb::python_error();
    }
  }
  return out;
}

index::Index counting_index(std::uint64_t rows) {
  index::LabelVec labels;
  labels.reserve(rows);
  for (std::uint64_t r = 0; r < rows; ++r) labels.push_back(types::IndexLabel::int64(static_cast<std::int64_t>(r)));
  return index::index_new(std::move(labels));
}

// ---- flatten mode ----

frame::DataFrame flatten_mode(nb::handle data, std::string_view sep, std::optional<std::uint64_t> max_level) {
  std::vector<std::vector<FlatPair>> rows;
  if (PyDict_Check(data.ptr())) {
    rows.emplace_back();
    flatten_dict(data, sep, max_level, rows.back());
  } else if (PyList_Check(data.ptr())) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(data.ptr()); ++i) {
      nb::object item = nb::borrow(PyList_GET_ITEM(data.ptr(), i));
      rows.emplace_back();
      if (PyDict_Check(item.ptr())) flatten_dict(item, sep, max_level, rows.back());
    }
  }

  // Names in order of first appearance; a row's value for a name is its first pair of that name.
  std::vector<std::string> names;
  std::unordered_map<std::string_view, std::size_t> column_of;
  std::vector<std::vector<PyObject*>> cells;  // borrowed from `rows`
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const FlatPair& p : rows[r]) {
      auto found = column_of.find(p.name);
      std::size_t c = 0;
      if (found == column_of.end()) {
        c = names.size();
        names.push_back(p.name);
        cells.emplace_back(rows.size(), nullptr);
        column_of.emplace(std::string_view(p.name), c);  // `rows` no longer grows
      } else {
        c = found->second;
      }
      if (cells[c][r] == nullptr) cells[c][r] = p.value.ptr();
    }
  }

  frame::ColumnMap columns;
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::vector<Scalar> values;
    values.reserve(rows.size());
    for (PyObject* cell : cells[c]) {
      values.push_back(cell == nullptr ? Scalar::null(types::NullKind::NaN) : py_to_cell_value(nb::handle(cell)));
    }
    try {
      columns.emplace(names[c], columnar::column_from_scalars(normalize_missing_scalars(std::move(values))));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }
  try {
    return frame::frame_new(counting_index(rows.size()), std::nullopt, std::move(columns), std::move(names),
                            std::nullopt);
  } catch (const qv::Error& e) {
    raise_value_error(engine_error_display(e));
  }
}

// ---- record mode ----

struct MetaEntry {
  std::vector<nb::object> keys;
  std::string name;
};

struct RecordWalk {
  nb::list records;
  std::vector<std::uint64_t> lengths;
  std::vector<std::vector<nb::object>> meta_values;
  std::unordered_map<std::size_t, nb::object> remembered;
  std::string_view sep;
  std::optional<std::uint64_t> max_level;
  bool ignore_errors = false;
};

std::vector<nb::object> key_list(nb::handle obj) {
  std::vector<nb::object> keys;
  if (PyList_Check(obj.ptr())) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj.ptr()); ++i) keys.push_back(nb::borrow(PyList_GET_ITEM(obj.ptr(), i)));
  } else {
    keys.push_back(nb::borrow(obj));
  }
  return keys;
}

std::vector<MetaEntry> meta_entries(nb::handle meta, std::string_view sep) {
  std::vector<MetaEntry> entries;
  if (!meta.is_valid() || meta.is_none()) return entries;
  std::vector<nb::object> items;
  if (PyList_Check(meta.ptr())) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(meta.ptr()); ++i) items.push_back(nb::borrow(PyList_GET_ITEM(meta.ptr(), i)));
  } else {
    items.push_back(nb::borrow(meta));
  }
  for (const nb::object& item : items) {
    MetaEntry entry;
    entry.keys = key_list(item);
    std::vector<std::string> parts;
    for (const nb::object& key : entry.keys) parts.push_back(str_text(key));
    entry.name = fmt::format("{}", fmt::join(parts, sep));
    entries.push_back(std::move(entry));
  }
  return entries;
}

enum class LookupFor { Records, Meta };

// The value at the end of the key path. A missing key is the records' KeyError, a meta
// entry's KeyError, or NaN for a meta entry when errors are ignored.
nb::object lookup_path(nb::handle obj, std::span<const nb::object> keys, bool ignore_errors, LookupFor purpose) {
  nb::object current = nb::borrow(obj);
  for (const nb::object& key : keys) {
    PyObject* next = current.is_none() ? nullptr : PyObject_GetItem(current.ptr(), key.ptr());
    if (next != nullptr) {
      current = nb::steal(next);
      continue;
    }
    if (!current.is_none()) {
      if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
      PyErr_Clear();
    }
    const std::string shown = repr_text(key);
    if (purpose == LookupFor::Records) {
      raise_key_error(fmt::format(
          "Key {} not found. If specifying a record_path, all elements of data should have the path.", shown));
    }
    if (ignore_errors) return nb::float_(std::nan(""));
    raise_key_error(fmt::format(
        "Key {} not found. To replace missing values of {} with np.nan, pass in errors='ignore'", shown, shown));
  }
  return current;
}

// The items the walk visits at one level: a dict is its own only item, anything else is iterated.
class LevelItems {
 public:
  explicit LevelItems(nb::handle data) {
    if (PyDict_Check(data.ptr())) {
      single_ = nb::borrow(data);
    } else {
      iterator_ = nb::steal(PyObject_GetIter(data.ptr()));
      if (!iterator_.is_valid()) throw nb::python_error();
    }
  }
  // The next item, or an invalid object at the end.
  nb::object next() {
    if (!iterator_.is_valid()) return std::exchange(single_, nb::object());
    nb::object item = nb::steal(PyIter_Next(iterator_.ptr()));
    if (!item.is_valid() && PyErr_Occurred()) throw nb::python_error();
    return item;
  }

 private:
  nb::object single_;
  nb::object iterator_;
};

bool is_float_nan(nb::handle obj) { return PyFloat_Check(obj.ptr()) && std::isnan(PyFloat_AS_DOUBLE(obj.ptr())); }

// One holder of records at the end of the path: its records, their count and its meta values.
void take_records(RecordWalk& walk, const std::vector<MetaEntry>& entries, nb::handle item,
                  std::span<const nb::object> path, std::size_t level) {
  nb::object found = lookup_path(item, path, walk.ignore_errors, LookupFor::Records);
  const bool is_list = PyList_Check(found.ptr());
  if (!is_list && !found.is_none() && !is_float_nan(found)) {
    const std::string last = path.empty() ? std::string() : str_text(path.back());
    raise_type_error(fmt::format("{} has non list value {} for path {}. Must be list or null.", repr_text(item),
                                 repr_text(found), last));
  }
  // A copy of the list: the meta lookups below may run Python code that changes it.
  nb::object records;
  if (is_list) {
    records = nb::steal(PyList_GetSlice(found.ptr(), 0, PyList_GET_SIZE(found.ptr())));
    if (!records.is_valid()) throw nb::python_error();
  }
  walk.lengths.push_back(is_list ? static_cast<std::uint64_t>(PyList_GET_SIZE(records.ptr())) : 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MetaEntry& entry = entries[i];
    if (entry.keys.size() < level + 1) {
      auto kept = walk.remembered.find(i);
      if (kept == walk.remembered.end()) {
        set_error_with_arg(PyExc_KeyError, nb::int_(i));
        throw nb::python_error();
      }
      walk.meta_values[i].push_back(kept->second);
    } else {
      walk.meta_values[i].push_back(lookup_path(item, std::span(entry.keys).subspan(level), walk.ignore_errors,
                                                LookupFor::Meta));
    }
  }
  if (!is_list) return;
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(records.ptr()); ++k) {
    nb::handle record = PyList_GET_ITEM(records.ptr(), k);
    if (PyDict_Check(record.ptr())) {
      walk.records.append(flattened_dict(record, walk.sep, walk.max_level));
    } else {
      walk.records.append(record);
    }
  }
}

// The record walk, on its own stack: one entry per level of the path being walked.
void extract_records(RecordWalk& walk, const std::vector<MetaEntry>& entries, nb::handle data,
                     std::span<const nb::object> path) {
  std::vector<LevelItems> levels;
  levels.emplace_back(data);
  while (!levels.empty()) {
    const std::size_t level = levels.size() - 1;
    nb::object item = levels.back().next();
    if (!item.is_valid()) {
      levels.pop_back();
      continue;
    }
    const std::span<const nb::object> rest = path.subspan(level);
    if (rest.size() <= 1) {
      take_records(walk, entries, item, rest, level);
      continue;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].keys.size() == level + 1) {
        walk.remembered[i] = lookup_path(item, std::span(entries[i].keys).subspan(level, 1), walk.ignore_errors,
                                         LookupFor::Meta);
      }
    }
    nb::object value = nb::steal(PyObject_GetItem(item.ptr(), rest.front().ptr()));
    if (!value.is_valid()) throw nb::python_error();
    check_depth(levels.size() + 1, "walking a record path");
    levels.emplace_back(value);
  }
}

frame::DataFrame record_mode(const JsonNormalizeArgs& args) {
  const std::vector<MetaEntry> entries = meta_entries(args.meta, args.sep);
  const std::vector<nb::object> path = key_list(args.record_path);
  nb::object data = nb::borrow(args.data);
  if (PyDict_Check(data.ptr())) {
    nb::list holder;
    holder.append(data);
    data = holder;
  }

  RecordWalk walk;
  walk.meta_values.resize(entries.size());
  walk.sep = args.sep;
  walk.max_level = args.max_level;
  walk.ignore_errors = args.errors == "ignore";
  extract_records(walk, entries, data, path);

  nb::object built = nb::borrow(type_object(ClassId::DataFrame))(walk.records);
  frame::DataFrame result = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(built);
    return frame::frame_clone(ref->value);
  }();
  built.reset();

  if (args.record_prefix) {
    std::vector<frame::ColumnRename> renames;
    for (std::string_view name : frame::frame_column_names(result)) {
      renames.emplace_back(std::string(name), fmt::format("{}{}", *args.record_prefix, name));
    }
    result = with_engine_errors([&] { return frame::frame_rename_columns(result, renames); });
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string name = fmt::format("{}{}", args.meta_prefix.value_or(""), entries[i].name);
    if (frame::frame_column(result, name) != nullptr) {
      raise_value_error(fmt::format("Conflicting metadata name {}, need distinguishing prefix ", name));
    }
    const std::vector<nb::object>& values = walk.meta_values[i];
    const std::size_t count = std::min(values.size(), walk.lengths.size());
    std::vector<Scalar> cells;
    for (std::size_t k = 0; k < count; ++k) {
      if (walk.lengths[k] == 0) continue;
      const Scalar cell = py_to_cell_value(values[k]);
      cells.insert(cells.end(), walk.lengths[k], cell);
    }
    result = with_engine_errors([&] {
      return frame::frame_set_column(result, name, columnar::column_from_scalars(std::move(cells)));
    });
  }
  return result;
}

}  // namespace json_normalize_local
}  // namespace

frame::DataFrame json_normalize_impl(const JsonNormalizeArgs& args) {
  using namespace json_normalize_local;
  if (args.errors != "raise" && args.errors != "ignore") {
    raise_value_error(fmt::format("errors must be 'raise' or 'ignore', got '{}'", args.errors));
  }
  if (!args.record_path.is_valid() || args.record_path.is_none()) return flatten_mode(args.data, args.sep, args.max_level);
  return record_mode(args);
}

}  // namespace qv::py
