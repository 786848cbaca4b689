// lreshape: L copies of a table stacked, copy i holding the i-th column of every group.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/reshape/frame_melt.h"
#include "python/args/signature.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace lreshape_local {

using types::Scalar;
using types::ScalarTag;

struct Group {
  std::string name;
  std::vector<std::string> sources;
};

std::string str_item(nb::handle obj, std::string_view what) {
  if (!PyUnicode_Check(obj.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to '{}'", py_type_name(obj), what));
  }
  return nb::cast<std::string>(obj);
}

std::vector<Group> read_groups(nb::handle groups) {
  std::vector<Group> out;
  const Py_ssize_t size = PyDict_Size(groups.ptr());
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  while (PyDict_Next(groups.ptr(), &pos, &key, &value)) {
    // Owned references: reading an item may run Python code that changes the dict.
    nb::object k = nb::borrow(key);
    nb::object v = nb::borrow(value);
    Group g;
    g.name = str_item(k, "PyString");
    g.sources = arg_str_list(v, "");
    out.push_back(std::move(g));
    if (PyDict_Size(groups.ptr()) != size) raise_py(PyExc_RuntimeError, "dictionary changed size during iteration");
  }
  return out;
}

bool is_present(const Scalar& v) {
  if (v.is(ScalarTag::Null)) return false;
  return !(v.is(ScalarTag::Float64) && std::isnan(v.as_f64()));
}

// The name reset_index gives an unnamed row index among these columns.
std::string label_column_name(const frame::DataFrame& frame) {
  return frame::frame_column(frame, "index") == nullptr ? "index" : "level_0";
}

}  // namespace lreshape_local
}  // namespace

nb::object lreshape_function(nb::handle args, nb::handle kwargs);

nb::object lreshape_function(nb::handle args, nb::handle kwargs) {
  using namespace lreshape_local;
  static const Signature sig("lreshape", {pos_required("data"), pos_required("groups"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  if (!PyDict_Check(a[1].ptr())) {
    raise_arg_error("groups", fmt::format("'{}' object cannot be converted to 'PyDict'", py_type_name(a[1])));
  }
  const bool dropna = arg_flag(a, 2, "dropna", true);
  PyDataFrame* value = downcast<PyDataFrame>(a[0]);
  if (value == nullptr) raise_type_error("data must be a DataFrame");
  SharedRef<PyDataFrame> ref = borrow_shared(*value, nb::borrow(a[0]));
  const frame::DataFrame& frame = ref->value;

  const std::vector<Group> groups = read_groups(a[1]);
  std::size_t copies = groups.empty() ? 0 : groups.front().sources.size();
  absl::flat_hash_set<std::string> listed;
  for (const auto& g : groups) {
    if (g.sources.size() != copies) raise_value_error("All group column lists must have equal length");
    listed.insert(g.sources.begin(), g.sources.end());
  }
  const std::uint64_t rows = frame::frame_row_count(frame);
  std::vector<std::string> ids;
  absl::flat_hash_set<std::string_view> seen;
  for (std::string_view name : frame::frame_column_names(frame)) {
    // Columns are read by label: a repeated one would give its first column's cells twice.
    if (!seen.insert(name).second) raise_value_error(fmt::format("The column label '{}' is not unique.", name));
    if (!listed.contains(std::string(name))) ids.emplace_back(name);
  }

  // The copies stacked (row labels 0..n-1 per copy), then the rows whose new columns are
  // all missing dropped.
  std::vector<std::uint64_t> keep;
  const std::uint64_t total = rows * copies;
  std::vector<std::vector<Scalar>> new_values(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    new_values[g].reserve(total);
    for (std::size_t i = 0; i < copies; ++i) {
      const columnar::Column* source = frame::frame_column(frame, groups[g].sources[i]);
      if (source == nullptr) {
        new_values[g].insert(new_values[g].end(), rows, Scalar::null());
      } else {
        auto cells = columnar::column_values(*source);
        new_values[g].insert(new_values[g].end(), cells.begin(), cells.end());
      }
    }
  }
  keep.reserve(total);
  for (std::uint64_t r = 0; r < total; ++r) {
    bool present = !dropna || groups.empty();
    for (std::size_t g = 0; g < groups.size() && !present; ++g) present = is_present(new_values[g][r]);
    if (present) keep.push_back(r);
  }
  std::vector<std::pair<std::string, std::vector<Scalar>>> entries;
  std::vector<Scalar> row_labels;
  row_labels.reserve(keep.size());
  for (std::uint64_t r : keep) row_labels.push_back(Scalar::int64(static_cast<std::int64_t>(rows == 0 ? 0 : r % rows)));
  entries.emplace_back(label_column_name(frame), std::move(row_labels));
  for (const auto& id : ids) {
    auto cells = columnar::column_values(*frame::frame_column(frame, id));
    std::vector<Scalar> out;
    out.reserve(keep.size());
    for (std::uint64_t r : keep) out.push_back(cells[r % rows]);
    entries.emplace_back(id, std::move(out));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<Scalar> out;
    out.reserve(keep.size());
    for (std::uint64_t r : keep) out.push_back(std::move(new_values[g][r]));
    entries.emplace_back(groups[g].name, std::move(out));
  }
  if (copies == 0) entries.resize(1);  // nothing stacked: no rows and no columns to keep
  try {
    return new_dataframe_object(frame::frame_from_columns_and_index(std::move(entries), std::nullopt));
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

}  // namespace qv::py
