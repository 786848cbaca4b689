// DataFrame.explode: the column argument resolved to names, then the engine's explode.
#include <string>
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/reshape/frame_explode.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/column_key_names.h"
#include "python/indexing/frame_column_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

nb::object py_frame_explode(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.explode", {pos_required("column"), pos("ignore_index")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool ignore_index = arg_flag(a, 1, "ignore_index", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& frame = ref->value;
  std::vector<std::string> names;
  auto from_key = frame.column_multiindex ? column_key_names(frame, a[0]) : std::nullopt;
  // A tuple that is a column's own label names that one column, not a list of columns.
  auto tuple_label = !frame.column_multiindex && PyTuple_Check(a[0].ptr()) ? column_text_for_key(frame, a[0])
                                                                           : std::nullopt;
  if (from_key) {
    names = std::move(*from_key);
  } else if (tuple_label) {
    names.push_back(std::move(*tuple_label));
  } else {
    names = extract_column_names(a[0]);
    // Items that are column labels (tuples among them) name those columns.
    if (PyList_Check(a[0].ptr()) && static_cast<std::size_t>(PyList_GET_SIZE(a[0].ptr())) == names.size()) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (auto text = column_text_for_key(frame, PyList_GET_ITEM(a[0].ptr(), static_cast<Py_ssize_t>(i)))) {
          names[i] = std::move(*text);
        }
      }
    }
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
