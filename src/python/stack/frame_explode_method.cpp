// DataFrame.explode: the column argument resolved to names, then the engine's explode.
#include <string>
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/reshape/frame_explode.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

namespace {
namespace frame_explode_method_local {

// The name of the column whose column MultiIndex row equals the tuple's labels.
std::optional<std::string> tuple_column_name(const frame::DataFrame& frame, nb::handle key) {
  const index::MultiIndex& mi = *frame.column_multiindex;
  const std::size_t n = static_cast<std::size_t>(PyTuple_GET_SIZE(key.ptr()));
  if (n != index::multiindex_nlevels(mi)) return std::nullopt;
  LabelVec labels;
  for (std::size_t i = 0; i < n; ++i) {
    try {
      labels.push_back(py_to_index_label(nb::handle(PyTuple_GET_ITEM(key.ptr(), i))));
    } catch (const nb::python_error&) {
      return std::nullopt;
    }
  }
  for (std::uint64_t c = 0; c < index::multiindex_height(mi); ++c) {
    bool same = true;
    for (std::size_t l = 0; l < n && same; ++l) same = types::label_eq(mi.levels[l][c], labels[l]);
    if (same) return frame::column_name_at(frame, c);
  }
  return std::nullopt;
}

// The names a tuple key or a list of tuple keys denotes on a column MultiIndex; none otherwise.
std::optional<std::vector<std::string>> multiindex_key_names(const frame::DataFrame& frame, nb::handle key) {
  if (!frame.column_multiindex) return std::nullopt;
  if (PyTuple_Check(key.ptr())) {
    auto name = tuple_column_name(frame, key);
    if (!name) return std::nullopt;
    return std::vector<std::string>{std::move(*name)};
  }
  if (!PyList_Check(key.ptr()) || PyList_GET_SIZE(key.ptr()) == 0) return std::nullopt;
  std::vector<std::string> out;
  for (nb::handle item : nb::iter(key)) {
    if (!PyTuple_Check(item.ptr())) return std::nullopt;
    auto name = tuple_column_name(frame, item);
    if (!name) return std::nullopt;
    out.push_back(std::move(*name));
  }
  return out;
}

}  // namespace frame_explode_method_local
}  // namespace

nb::object py_frame_explode(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace frame_explode_method_local;
  static const Signature sig("DataFrame.explode", {pos_required("column"), pos("ignore_index")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool ignore_index = arg_flag(a, 1, "ignore_index", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& frame = ref->value;
  std::vector<std::string> names;
  if (auto from_key = multiindex_key_names(frame, a[0])) {
    names = std::move(*from_key);
  } else {
    names = extract_column_names(a[0]);
  }
  if (names.empty()) raise_value_error("column must be nonempty");
  for (const std::string& name : names) {
    if (frame::frame_column(frame, name) == nullptr) raise_key_error(name);
  }
  try {
    return new_dataframe_object(frame::frame_explode(frame, std::move(names), ignore_index));
  } catch (const frame::FrameError& e) {
    if (e.kind() == frame::FrameError::Kind::CompatibilityRejected &&
        e.text().find("matching element counts") != std::string::npos) {
      raise_value_error(e.text());
    }
    throw engine_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
