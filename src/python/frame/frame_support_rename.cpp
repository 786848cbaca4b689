#include "python/frame/frame_support_rename.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "index/index.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_support_rename_local {

using LabelSet = absl::flat_hash_set<types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq>;

std::optional<index::LabelName> name_or_none(nb::handle obj) {
  if (obj.is_none()) return std::nullopt;
  return py_to_label_name(obj);
}

nb::object name_as_py(const std::optional<index::LabelName>& name) {
  return name ? label_to_py(index::name_to_label(*name)) : nb::none();
}

}  // namespace frame_support_rename_local
}  // namespace

nb::python_error labels_list_repr(std::span<const types::IndexLabel> labels) {
  nb::list items;
  for (const auto& label : labels) items.append(label_to_py(label));
  const std::string text = py_str_text(nb::repr(items)) + " not found in axis";
  PyErr_SetString(PyExc_KeyError, text.c_str());
  return nb::python_error();
}

LabelPairs label_mapping_pairs(nb::handle mapper, std::span<const types::IndexLabel> labels, bool raise_missing) {
  using namespace frame_support_rename_local;
  LabelPairs pairs;
  if (PyDict_Check(mapper.ptr())) {
    const LabelSet present(labels.begin(), labels.end());
    std::vector<types::IndexLabel> missing;
    const Py_ssize_t size = PyDict_Size(mapper.ptr());
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(mapper.ptr(), &pos, &key, &value)) {
      // The conversions run Python code that may change the dict under the walk.
      nb::object k = nb::borrow(key), v = nb::borrow(value);
      types::IndexLabel old_label = py_to_index_label(k);
      if (present.contains(old_label)) {
        pairs.emplace_back(std::move(old_label), py_to_index_label(v));
      } else {
        missing.push_back(std::move(old_label));
      }
      if (PyDict_Size(mapper.ptr()) != size) QV_PANIC("dictionary changed size during iteration");
    }
    if (raise_missing && !missing.empty()) throw labels_list_repr(missing);
    return pairs;
  }
  if (PyCallable_Check(mapper.ptr())) {
    pairs.reserve(labels.size());
    for (const types::IndexLabel& label : labels) {
      nb::object result = nb::borrow(mapper)(label_to_py(label));
      pairs.emplace_back(label, py_to_index_label(result));
    }
    return pairs;
  }
  raise_type_error(fmt::format("'{}' object is not callable", py_type_name(mapper)));
}

index::MultiIndex multiindex_rename_labels(nb::handle mapper, const index::MultiIndex& mi,
                                           std::optional<std::uint64_t> level) {
  std::vector<index::LabelVec> arrays;
  for (std::uint64_t l = 0; l < mi.levels.size(); ++l) {
    index::Index idx = [&] {
      try {
        return index::multiindex_level_index(mi, l);
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
    }();
    const auto labels = index::index_values_slice(idx);
    index::LabelVec out(labels.begin(), labels.end());
    if (!level || *level == l) {
      absl::flat_hash_map<types::IndexLabel, types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq> map;
      for (auto& [old_label, new_label] : label_mapping_pairs(mapper, labels, false)) {
        map.insert_or_assign(std::move(old_label), std::move(new_label));
      }
      for (types::IndexLabel& label : out) {
        if (auto it = map.find(label); it != map.end()) label = it->second;
      }
    }
    arrays.push_back(std::move(out));
  }
  try {
    index::MultiIndex renamed = index::multiindex_from_arrays(std::move(arrays));
    return index::multiindex_with_names(std::move(renamed), mi.names);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

std::optional<nb::object> rename_axis_mapper_arg(nb::handle extra_args, std::optional<nb::handle> mapper) {
  const Py_ssize_t n = extra_args.is_valid() ? PyTuple_Size(extra_args.ptr()) : 0;
  if (n < 0) throw nb::python_error();
  if (n == 0) {
    if (!mapper) return std::nullopt;
    return nb::borrow(*mapper);
  }
  if (n == 1) {
    if (mapper) raise_type_error("NDFrame.rename_axis() got multiple values for argument 'mapper'");
    return nb::borrow(PyTuple_GET_ITEM(extra_args.ptr(), 0));
  }
  raise_type_error(
      fmt::format("NDFrame.rename_axis() takes from 1 to 2 positional arguments but {} were given", n + 1));
}

OptNames rename_axis_names(std::span<const std::optional<index::LabelName>> current,
                           std::optional<nb::handle> mapper, std::optional<nb::handle> value) {
  using namespace frame_support_rename_local;
  if (mapper) {
    if (PyDict_Check(mapper->ptr()) || PyCallable_Check(mapper->ptr())) {
      raise_value_error("Use `.rename` to alter labels with a mapper.");
    }
    value = mapper;
  }
  if (!value) return OptNames(current.begin(), current.end());
  nb::handle v = *value;
  if (PyDict_Check(v.ptr())) {
    OptNames out;
    out.reserve(current.size());
    for (const auto& name : current) {
      nb::object key = name_as_py(name);
      PyObject* found = PyDict_GetItemWithError(v.ptr(), key.ptr());
      if (!found && PyErr_Occurred()) throw nb::python_error();
      out.push_back(found ? name_or_none(found) : name);
    }
    return out;
  }
  if (PyCallable_Check(v.ptr())) return map_label_names(current, v);
  if (PyList_Check(v.ptr()) || PyTuple_Check(v.ptr())) {
    OptNames out = py_names_to_label_names(v);
    if (out.size() != current.size()) {
      raise_value_error(fmt::format(
          "Length of names must match number of levels in MultiIndex. Got {} names for {} levels", out.size(),
          current.size()));
    }
    return out;
  }
  if (current.size() >= 2) raise_type_error("Names should be list-like for a MultiIndex");
  return OptNames{name_or_none(v)};
}

frame::DataFrame frame_rename_columns_name(std::optional<nb::handle> value, const frame::DataFrame& frame) {
  frame::DataFrame out = frame::frame_clone(frame);
  if (!value) return out;
  const std::optional<index::LabelName> current[] = {frame.columns.name};
  OptNames names = rename_axis_names(current, std::nullopt, value);
  out.columns.name = names.empty() ? std::nullopt : std::move(names.front());
  return out;
}

nb::object to_dict_cell_to_py(const columnar::Column& column, const types::Scalar& value) {
  const types::DType& dtype = column.dtype();
  if (dtype.is(types::DTypeKind::Datetime64) && dtype.tz() && !value.is_missing()) {
    return scalar_to_py(column, value);
  }
  return engine_scalar_to_py(value);
}

nb::list label_names_to_py_list(OptNames names) {
  nb::list out;
  for (const auto& name : names) out.append(frame_support_rename_local::name_as_py(name));
  return out;
}

}  // namespace qv::py
