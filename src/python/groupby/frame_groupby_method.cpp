// DataFrame.groupby over column keys.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/groupby/series_grouping.h"
#include "frame/model/column_labels.h"
#include "index/label_name.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/groupby/groupby_state.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_groupby_method_local {

// The key column names of `by`: one name, or a list or tuple of names.
std::vector<std::string> key_names_of(nb::handle by) {
  std::vector<std::string> out;
  if (PyUnicode_Check(by.ptr())) {
    out.emplace_back(arg_str(by, "by"));
    return out;
  }
  if (PyList_Check(by.ptr()) || PyTuple_Check(by.ptr())) {
    for (nb::handle item : nb::borrow<nb::sequence>(by)) {
      if (!PyUnicode_Check(item.ptr())) raise_not_supported("DataFrame.groupby by keys other than column names");
      out.emplace_back(arg_str(item, "by"));
    }
    return out;
  }
  raise_not_supported("DataFrame.groupby by keys other than column names");
}

nb::object groupby(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("groupby", {pos("by"), pos("axis"), pos("level"), pos("as_index"), pos("sort"),
                                         pos("group_keys"), pos("observed"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(1)) raise_not_supported("DataFrame.groupby(axis=...)");
  if (a.present(2)) raise_not_supported("DataFrame.groupby(level=...)");
  if (!a.present(0)) raise_type_error("You have to supply one of 'by' and 'level'");
  std::vector<std::string> keys = key_names_of(a[0]);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  PyDataFrameGroupBy state;
  state.frame = ref->value;
  for (const std::string& key : keys) {
    if (frame::frame_column(state.frame, key) == nullptr) raise_key_error(key);
    state.key_names.emplace_back(index::label_name_from_string(key));
  }
  state.key_columns = std::move(keys);
  state.as_index = arg_flag(a, 3, "as_index", true);
  state.sort = arg_flag(a, 4, "sort", true);
  state.group_keys = arg_flag(a, 5, "group_keys", true);
  state.dropna = arg_flag(a, 7, "dropna", true);
  state.group_cache = std::make_shared<frame::SeriesGroupIdsCell>();
  return new_dataframe_groupby_object(std::move(state));
}

}  // namespace frame_groupby_method_local
}  // namespace

void define_frame_groupby(FrameClass& cls) {
  cls.def("groupby", &frame_groupby_method_local::groupby,
          "Group the rows by key columns; returns a DataFrameGroupBy.");
}

}  // namespace qv::py
