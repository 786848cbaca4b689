#include "python/operators/update_frame.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/missing/update_values.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/select/series_reindex_select.h"
#include "python/convert/py_str.h"
#include "python/convert/to_numpy.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using frame::Series;
using types::Scalar;

namespace {
namespace update_frame_local {

DataFrame other_as_frame(nb::handle other) {
  if (PyDataFrame* f = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*f);
    return frame::frame_clone(ref->value);
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s);
    const Series& series = ref->value;
    // An unnamed Series updates the column named "0".
    const bool unnamed = series.name.text.empty() && !series.name.label;
    frame::NameList names{unnamed ? std::string("0") : series.name.text};
    std::vector<Column> cols{series.values};
    return with_engine_errors([&] {
      return frame::frame_from_store(index::index_clone(series.index), std::nullopt,
                                     frame::column_store_from_iter(names, std::move(cols)), names, std::nullopt);
    });
  }
  raise_type_error(fmt::format("'{}' object is not an instance of 'DataFrame'", type_name_of(other)));
}

// One flag per item of filter_func's answer, by Python's truth test.
std::vector<std::uint8_t> change_mask(nb::handle filter_func, const Column& column) {
  nb::object array = column_to_numpy(column);
  PyObject* r = PyObject_CallOneArg(filter_func.ptr(), array.ptr());
  if (r == nullptr) throw nb::python_error();
  nb::object answer = nb::steal(r);
  std::vector<std::uint8_t> mask;
  for (nb::handle item : nb::iter(answer)) {
    const int t = PyObject_IsTrue(item.ptr());
    if (t < 0) throw nb::python_error();
    mask.push_back(t != 0 ? 1 : 0);
  }
  return mask;
}

}  // namespace update_frame_local
}  // namespace

DataFrame frame_update_py(const DataFrame& self, nb::handle other, std::string_view join, bool overwrite,
                          nb::handle filter_func, std::string_view errors) {
  using namespace update_frame_local;
  if (join != "left") raise_not_implemented("Only left join is supported");
  if (errors != "raise" && errors != "ignore") {
    raise_value_error("The parameter errors must be either 'ignore' or 'raise'");
  }
  const DataFrame theirs = other_as_frame(other);
  const bool filtered = filter_func.is_valid() && !filter_func.is_none();
  if (!filtered && overwrite && errors == "ignore") return with_engine_errors([&] { return frame::frame_update(self, theirs); });

  const std::vector<std::string_view> names = frame::frame_column_names(self);
  const std::uint64_t height = frame::frame_row_count(self);
  const auto self_labels = index::index_values_slice(self.index);
  std::vector<Column> columns;
  columns.reserve(names.size());
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column* mine = frame::frame_column_at(self, j);
    if (mine == nullptr) QV_PANIC("column in bounds");
    const Column* src = frame::frame_column(theirs, names[j]);
    if (src == nullptr) {
      columns.push_back(*mine);
      continue;
    }
    const Series aligned = with_engine_errors([&] {
      Series s = frame::series_new_named_str(names[j], index::index_clone(theirs.index), *src);
      return frame::series_reindex_labels(s, std::vector<types::IndexLabel>(self_labels.begin(), self_labels.end()));
    });
    const auto sv = columnar::column_values(*mine);
    const auto ov = columnar::column_values(aligned.values);
    if (errors == "raise") {
      const std::uint64_t n = std::min(sv.size(), ov.size());
      for (std::uint64_t i = 0; i < n; ++i)
        if (!sv[i].is_missing() && !ov[i].is_missing()) raise_value_error("Data overlaps.");
    }
    std::optional<std::vector<std::uint8_t>> mask;
    if (filtered) mask = change_mask(filter_func, *mine);
    std::uint64_t n = std::min(sv.size(), ov.size());
    if (mask) n = std::min<std::uint64_t>(n, mask->size());
    std::vector<Scalar> values;
    values.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const bool keep = ov[i].is_missing() || (mask && (*mask)[i] == 0) || (!overwrite && !sv[i].is_missing());
      values.push_back(keep ? sv[i] : ov[i]);
    }
    Column built = [&] {
      try {
        return frame::keep_string_flag(columnar::column_from_scalars(std::move(values)), *mine);
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    // A short answer of filter_func leaves the column shorter than the frame.
    if (columnar::column_len(built) != height) {
      throw engine_error_to_pyerr(frame::FrameError::length_mismatch(height, columnar::column_len(built)));
    }
    columns.push_back(std::move(built));
  }
  return with_engine_errors([&] { return frame::frame_with_columns(self, std::move(columns)); });
}

}  // namespace qv::py
