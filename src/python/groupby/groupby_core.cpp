#include "python/groupby/groupby_state.h"

#include "python/groupby/groupby_class.h"
#include "python/groupby/groupby_methods.h"
#include "python/module/class_catalogue.h"
#include "types/error.h"

namespace qv::py {

SharedRef<PyDataFrameGroupBy> borrow_groupby(nb::handle self) { QV_PANIC("borrow_groupby: not built yet"); }
nb::object new_dataframe_groupby_object(PyDataFrameGroupBy state) { QV_PANIC("new_dataframe_groupby_object: not built yet"); }
nb::object new_series_groupby_object(PySeriesGroupBy state) { QV_PANIC("new_series_groupby_object: not built yet"); }
nb::object new_grouped_window_object(PyGroupedWindow value) { QV_PANIC("new_grouped_window_object: not built yet"); }
PyDataFrameGroupBy clone_groupby_state(const PyDataFrameGroupBy& state) { QV_PANIC("clone_groupby_state: not built yet"); }
PyDataFrameGroupBy derive_groupby_state(const PyDataFrameGroupBy& state, frame::DataFrame frame) { QV_PANIC("derive_groupby_state: not built yet"); }
frame::FrameGrouping py_frame_groupby(const PyDataFrameGroupBy& state) { QV_PANIC("py_frame_groupby: not built yet"); }
bool is_private_key(const PyDataFrameGroupBy& state, std::size_t k) { QV_PANIC("is_private_key: not built yet"); }
std::vector<std::string> public_column_names(const PyDataFrameGroupBy& state) { QV_PANIC("public_column_names: not built yet"); }
std::vector<std::string> groupby_value_columns(const PyDataFrameGroupBy& state) { QV_PANIC("groupby_value_columns: not built yet"); }
std::vector<std::string> numeric_value_columns(const PyDataFrameGroupBy& state) { QV_PANIC("numeric_value_columns: not built yet"); }
PyDataFrameGroupBy numeric_only_state(const PyDataFrameGroupBy& state) { QV_PANIC("numeric_only_state: not built yet"); }
index::LabelName groupby_column_name(const PyDataFrameGroupBy& state, std::string_view column) { QV_PANIC("groupby_column_name: not built yet"); }
std::vector<std::string> expand_label_source(const PyDataFrameGroupBy& state, std::string_view label) { QV_PANIC("expand_label_source: not built yet"); }
void refuse_unused_categories(const PyDataFrameGroupBy& state, std::string_view label) { QV_PANIC("refuse_unused_categories: not built yet"); }
void refuse_numba_engine(std::string_view call_form, std::optional<std::string_view> engine) { QV_PANIC("refuse_numba_engine: not built yet"); }
std::uint64_t check_groupby_ddof(std::string_view call_form, std::int64_t ddof) { QV_PANIC("check_groupby_ddof: not built yet"); }
void groupby_axis(std::string_view class_name, std::string_view method, nb::handle axis, bool quiet_zero) { QV_PANIC("groupby_axis: not built yet"); }
nb::object select_groupby_columns(const PyDataFrameGroupBy& state, std::vector<std::string> names) { QV_PANIC("select_groupby_columns: not built yet"); }
PySeriesGroupBy frame_groupby_select(const PyDataFrameGroupBy& state, std::string_view name) { QV_PANIC("frame_groupby_select: not built yet"); }

std::span<PyMethodDef> groupby_core_methods() { return {}; }
std::span<PyGetSetDef> groupby_core_getters() { return {}; }
nb::object groupby_repr(nb::handle) { QV_PANIC("groupby_repr: not built yet"); }
nb::object groupby_getitem(nb::handle, nb::handle) { QV_PANIC("groupby_getitem: not built yet"); }
nb::object groupby_getattr(nb::handle, nb::handle) { QV_PANIC("groupby_getattr: not built yet"); }
nb::handle build_series_groupby_class() {
  auto cls = catalogue::start_class<PySeriesGroupBy>(ClassId::SeriesGroupBy, false, false,
                                                     "Python wrapper for Quorvin SeriesGroupBy.");
  return catalogue::finish_class(cls, false);
}
nb::handle build_grouper_class() {
  auto cls = catalogue::start_class<PyGrouper>(
      ClassId::Grouper, false, false,
      QV_SIGNATURE_DOC("Grouper(key=None, level=None, freq=None, axis=0, sort=False, dropna=True)"));
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
