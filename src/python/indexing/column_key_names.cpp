// The column names a selection key stands for.
#include "python/indexing/column_key_names.h"

#include <cstdint>

#include "frame/model/column_labels.h"
#include "index/multi_index.h"
#include "python/indexing/frame_column_keys.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace column_key_names_local {

// The one column whose full level path is the tuple, under a column MultiIndex.
std::optional<std::string> tuple_column_name(const frame::DataFrame& frame, nb::handle key) {
  if (!frame.column_multiindex || !PyTuple_Check(key.ptr())) return std::nullopt;
  if (static_cast<std::size_t>(PyTuple_GET_SIZE(key.ptr())) != frame.column_multiindex->levels.size()) {
    return std::nullopt;
  }
  std::optional<std::vector<std::uint64_t>> rows = match_column_tuple_key(frame, key);
  if (!rows || rows->size() != 1) return std::nullopt;
  return frame::column_name_at(frame, rows->front());
}

std::optional<std::string> item_column_name(const frame::DataFrame& frame, nb::handle item) {
  if (PyTuple_Check(item.ptr())) return tuple_column_name(frame, item);
  if (PyList_Check(item.ptr()) || downcast<PySeries>(item) != nullptr) return std::nullopt;
  return column_text_for_key(frame, item);
}

}  // namespace column_key_names_local
}  // namespace

std::optional<std::vector<std::string>> column_key_names(const frame::DataFrame& frame, nb::handle key) {
  using namespace column_key_names_local;
  PyObject* k = key.ptr();
  if (PyUnicode_Check(k) || downcast<PySeries>(key) != nullptr) return std::nullopt;
  if (PyTuple_Check(k)) {
    std::optional<std::string> name = tuple_column_name(frame, key);
    if (!name) return std::nullopt;
    return std::vector<std::string>{std::move(*name)};
  }
  if (PyList_Check(k)) {
    if (PyList_GET_SIZE(k) == 0) return std::nullopt;
    std::vector<std::string> out;
    // An item's own methods may change the list: re-read its size each step.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(k); ++i) {
      nb::object item = nb::borrow(PyList_GET_ITEM(k, i));
      std::optional<std::string> name = item_column_name(frame, item);
      if (!name) return std::nullopt;
      out.push_back(std::move(*name));
    }
    return out;
  }
  // Other list-likes (arrays, indexes, sets) name no columns here.
  if (PyObject_HasAttrString(k, "__len__") || PyObject_HasAttrString(k, "__iter__")) return std::nullopt;
  std::optional<std::string> name = column_text_for_key(frame, key);
  if (!name) return std::nullopt;
  return std::vector<std::string>{std::move(*name)};
}

}  // namespace qv::py
