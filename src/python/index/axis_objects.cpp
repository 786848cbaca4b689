#include "python/index/axis_objects.h"

#include <utility>

#include "frame/model/column_labels.h"
#include "index/multi_flatten.h"
#include "python/convert/to_column.h"
#include "python/module/objects.h"
#include "python/reductions/frame_columns_index.h"

namespace qv::py {

using index::Index;
using types::IndexLabelKind;

namespace {
namespace axis_objects_local {

// The one kind every non-missing label has (missing labels fit any); none when they mix
// or every label is missing.
std::optional<IndexLabelKind> common_label_kind(const Index& index) {
  std::optional<IndexLabelKind> kind;
  for (const types::IndexLabel& label : index::index_values_slice(index)) {
    if (label.is(IndexLabelKind::Null)) continue;
    if (kind && *kind != label.kind()) return std::nullopt;
    kind = label.kind();
  }
  return kind;
}

template <class T>
nb::object typed_pair_object(const Index& index) {
  return new_object(T{{{}, index::index_clone(index)}, index::index_clone(index)});
}

nb::object period_object(const Index& index) {
  PyPeriodIndex v{{{}, index::index_clone(index)}, {}};
  for (const types::IndexLabel& label : index::index_values_slice(index)) {
    if (label.is(IndexLabelKind::Period)) v.periods.periods.push_back(label.as_period());
  }
  v.periods.name = index.name();
  if (!v.periods.periods.empty()) v.periods.freq = v.periods.periods.front().freq;
  return new_object(std::move(v));
}

nb::object plain_index_object(const Index& index) { return new_object(PyIndex{{}, index::index_clone(index)}); }
nb::object range_index_object(const Index& index) {
  return new_object(PyRangeIndex{{{}, index::index_clone(index)}});
}

// A shared read of an object that may be busy: none then.
template <class T, class F>
auto quiet_read(nb::handle obj, F&& f) -> std::optional<decltype(f(std::declval<const T&>()))> {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return std::nullopt;
  SharedRef<T> ref(*v);
  return f(*ref);
}

OwnerLink link(nb::handle owner, bool is_columns_axis) { return OwnerLink{nb::borrow(owner), is_columns_axis}; }

}  // namespace axis_objects_local
}  // namespace

nb::object typed_index_object(const Index& index) {
  using namespace axis_objects_local;
  const std::optional<IndexLabelKind> kind = common_label_kind(index);
  const index::DtypeHint hint = index.dtype_hint();
  if (index.tz() || kind == IndexLabelKind::Datetime64 ||
      (!kind && index::index_is_empty(index) && hint == index::DtypeHint::Datetime64)) {
    return typed_pair_object<PyDatetimeIndex>(index);
  }
  if (kind == IndexLabelKind::Timedelta64 ||
      (!kind && index::index_is_empty(index) && hint == index::DtypeHint::Timedelta64)) {
    return typed_pair_object<PyTimedeltaIndex>(index);
  }
  if (kind == IndexLabelKind::Period) return period_object(index);
  return plain_index_object(index);
}

nb::object multiindex_object(const index::MultiIndex& mi) {
  return new_object(PyMultiIndex{{{}, index::multiindex_to_flat_index(mi, ", ")}, index::multiindex_clone(mi)});
}

nb::object py_index_from_engine(const Index& index) {
  using namespace axis_objects_local;
  if (const auto& mi = index.row_multiindex()) return multiindex_object(*mi);
  if (index.range_span()) return range_index_object(index);
  if (const auto& cats = index.categories()) {
    bool valid = true;
    for (const types::IndexLabel& label : index::index_values_slice(index)) {
      if (label.is(IndexLabelKind::Null)) continue;
      bool found = false;
      for (const types::IndexLabel& c : cats->labels) found = found || types::label_eq(c, label);
      valid = valid && found;
    }
    if (valid) {
      PyCategoricalIndex v{{{}, index::index_clone(index)}, {}, false};
      for (const types::IndexLabel& c : cats->labels) v.categories.push_back(label_to_scalar(c));
      v.ordered = cats->ordered;
      return new_object(std::move(v));
    }
  }
  return typed_index_object(index);
}

nb::object linked_index_object(nb::handle owner, const Index& index, bool is_columns_axis) {
  using namespace axis_objects_local;
  nb::object plain = py_index_from_engine(index);
  if (auto typed = quiet_read<PyDatetimeIndex>(plain, [](const PyDatetimeIndex& v) { return v.typed; })) {
    Index base = index::index_clone(*typed);
    return new_object(PyLinkedDatetimeIndex{{{{}, std::move(base)}, std::move(*typed)}, link(owner, is_columns_axis)});
  }
  if (auto typed = quiet_read<PyTimedeltaIndex>(plain, [](const PyTimedeltaIndex& v) { return v.typed; })) {
    Index base = index::index_clone(*typed);
    return new_object(PyLinkedTimedeltaIndex{{{{}, std::move(base)}, std::move(*typed)}, link(owner, is_columns_axis)});
  }
  if (is_instance_of(plain, ClassId::RangeIndex)) {
    return new_object(PyLinkedRangeIndex{{{{}, index::index_clone(index)}}, link(owner, is_columns_axis)});
  }
  if (plain.type().is(type_object(ClassId::Index))) {
    return new_object(PyLinkedIndex{{{}, index::index_clone(index)}, link(owner, is_columns_axis)});
  }
  return plain;
}

nb::object frame_row_axis_object(const frame::DataFrame& frame) {
  if (const index::MultiIndex* mi = frame::frame_row_multiindex(frame)) return multiindex_object(*mi);
  return py_index_from_engine(frame.index);
}

nb::object frame_columns_axis_object(const frame::DataFrame& frame) {
  if (frame.column_multiindex) return multiindex_object(*frame.column_multiindex);
  return py_index_from_engine(py_frame_columns_index(frame));
}

}  // namespace qv::py
