// DataFrame.index, .columns, .axes, keys() and iteration over the column labels.
#include <utility>

#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_edit.h"
#include "index/multi_flatten.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_axes.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_from_data.h"
#include "python/frame/frame_write.h"
#include "python/index/axis_objects.h"
#include "python/indexing/frame_column_keys.h"
#include "python/module/objects.h"
#include "python/reductions/frame_columns_index.h"
#include "python/indexing/axis_labels.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_axes_local {

std::optional<index::MultiIndex> readable_multiindex(nb::handle value) {
  PyMultiIndex* m = downcast<PyMultiIndex>(value);
  if (!m || !m->borrow_flag.try_shared()) return std::nullopt;
  SharedRef<PyMultiIndex> ref(*m);
  return index::multiindex_clone(ref->multi);
}

bool is_index_object(nb::handle value) {
  return is_instance_of(value, ClassId::Index) || is_instance_of(value, ClassId::Series);
}

nb::object index_getter(nb::handle self) {
  SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
  if (frame::frame_row_multiindex(f->value)) return frame_row_axis_object(f->value);
  return linked_index_object(self, f->value.index, false);
}

nb::object columns_getter(nb::handle self) {
  SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
  if (f->value.column_multiindex) return frame_columns_axis_object(f->value);
  return linked_index_object(self, py_frame_columns_index(f->value), true);
}

}  // namespace frame_axes_local
}  // namespace

frame::DataFrame set_frame_row_axis(const frame::DataFrame& frame, nb::handle value) {
  using namespace frame_axes_local;
  try {
    if (auto mi = readable_multiindex(value)) {
      index::Index flat = index::multiindex_to_flat_index(*mi, ", ");
      frame::DataFrame out = frame::frame_set_row_index(frame, std::move(flat));
      return frame::frame_with_row_multiindex(std::move(out), std::move(*mi));
    }
    index::Index labels = index_from_axis_labels(value);
    return frame::frame_set_row_index(frame, std::move(labels));
  } catch (const qv::Error& e) {
    throw length_mismatch_to_pyerr(e);
  }
}

frame::DataFrame set_frame_column_axis(const frame::DataFrame& frame, nb::handle value) {
  using namespace frame_axes_local;
  if (PyUnicode_Check(value.ptr())) index_from_axis_labels(value);  // raises the refusal of a str
  if (auto mi = readable_multiindex(value)) return frame_relabel_axes(frame::frame_clone(frame), std::move(*mi));
  std::vector<types::IndexLabel> labels = py_to_axis_index(value, 0);
  // An index object or a Series names the axis; any other value clears the name.
  std::optional<index::LabelName> name;
  if (is_index_object(value)) name = name_of_index_or_series(value);
  try {
    frame::DataFrame out = frame::frame_set_axis(frame, std::move(labels), 1);
    out.columns.name = std::move(name);
    return out;
  } catch (const qv::Error& e) {
    throw length_mismatch_to_pyerr(e);
  }
}

void define_frame_axes(FrameClass& cls) {
  using namespace frame_axes_local;
  cls.def_prop_rw(
      "index", [](nb::handle self) { return index_getter(self); },
      [](nb::handle self, nb::handle value) {
        frame::DataFrame work = frame_copy_for_write(self);
        swap_in_frame(self, set_frame_row_axis(work, value));
      },
      nb::for_setter(nb::arg("value").none()));
  cls.def_prop_rw(
      "columns", [](nb::handle self) { return columns_getter(self); },
      [](nb::handle self, nb::handle value) {
        frame::DataFrame work = frame_copy_for_write(self);
        swap_in_frame(self, set_frame_column_axis(work, value));
      },
      nb::for_setter(nb::arg("value").none()));
  cls.def_prop_ro("axes", [](nb::handle self) {
    SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
    nb::list out;
    out.append(frame_row_axis_object(f->value));
    out.append(frame_columns_axis_object(f->value));
    return out;
  });
  cls.def("keys", [](nb::handle self) {
    SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
    return frame_columns_axis_object(f->value);
  });
  cls.def("__iter__", [](nb::handle self) {
    nb::object labels = [&] {
      SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
      return frame_columns_axis_object(f->value);
    }();
    return nb::iter(labels);
  });
}

}  // namespace qv::py
