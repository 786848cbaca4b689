#include "python/operators/compare_args.h"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_side_compare.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/index_meta.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using frame::Series;
using index::Index;

namespace {
namespace compare_args_local {

// The column each Series becomes while the frames are compared.
constexpr std::string_view kWorkColumn = "__compare__";

DataFrame work_frame(const Series& s) {
  frame::NameList names{std::string(kWorkColumn)};
  std::vector<Column> cols{s.values};
  return frame::frame_from_store(index::index_clone(s.index), std::nullopt,
                                 frame::column_store_from_iter(names, std::move(cols)), names, std::nullopt);
}

// An empty column of the side's dtype, for a comparison where nothing differs.
Column empty_like(const Column& source) {
  try {
    return columnar::column_new(source.dtype(), {});
  } catch (const qv::Error&) {
    return columnar::column_from_scalars({});
  }
}

}  // namespace compare_args_local
}  // namespace

bool parse_compare_align_axis(nb::handle align_axis, std::string_view type_name) {
  if (!align_axis.is_valid() || align_axis.is_none()) return true;
  std::optional<int> axis;
  try {
    axis = parse_axis(align_axis, "DataFrame");
  } catch (nb::python_error& e) {
    // The parser's own text names the wrong type; the caller's is shown instead.
    if (!e.matches(PyExc_ValueError)) throw;
    raise_value_error(fmt::format("No axis named {} for object type {}", py_str_text(align_axis), type_name));
  }
  return axis.value_or(1) == 1;
}

std::pair<std::string, std::string> parse_result_names(nb::handle result_names) {
  if (!result_names.is_valid() || result_names.is_none()) return {"self", "other"};
  if (!PyTuple_Check(result_names.ptr())) {
    nb::handle type = reinterpret_cast<PyObject*>(Py_TYPE(result_names.ptr()));
    raise_type_error(fmt::format(
        "Passing 'result_names' as a {} is not supported. Provide 'result_names' as a tuple instead.",
        py_str_text(type)));
  }
  auto item = [&](Py_ssize_t i) {
    PyObject* v = PySequence_GetItem(result_names.ptr(), i);
    if (v == nullptr) throw nb::python_error();
    return py_str_text(nb::steal(v));
  };
  std::string first = item(0);
  std::string second = item(1);
  return {std::move(first), std::move(second)};
}

nb::object series_compare_driver(const Series& self, const Series& other, nb::handle align_axis, bool keep_shape,
                                 bool keep_equal, nb::handle result_names) {
  using namespace compare_args_local;
  const bool side = parse_compare_align_axis(align_axis, "Series");
  auto [self_name, other_name] = parse_result_names(result_names);
  if (!index::index_labels_equal(self.index, other.index)) raise_value_error("Can only compare identically-labeled Series objects");
  const DataFrame left = with_engine_errors([&] { return work_frame(self); });
  const DataFrame right = with_engine_errors([&] { return work_frame(other); });
  const DataFrame cmp = with_engine_errors(
      [&] { return frame::frame_compare(left, right, self_name, other_name, keep_shape, keep_equal, side ? 1 : 0); });
  const std::uint64_t ncols = frame::column_store_len(cmp.store);
  if (side) {
    // Nothing differing still gives the two result-name columns, each of its side's dtype.
    Column a = ncols >= 2 ? *frame::frame_column_at(cmp, 0) : empty_like(self.values);
    Column b = ncols >= 2 ? *frame::frame_column_at(cmp, 1) : empty_like(other.values);
    frame::NameList names{self_name, other_name};
    std::vector<Column> cols{std::move(a), std::move(b)};
    return new_dataframe_object(with_engine_errors([&] {
      return frame::frame_from_store(index::index_clone(cmp.index), std::nullopt,
                                     frame::column_store_from_iter(names, std::move(cols)), names, std::nullopt);
    }));
  }
  Column values = ncols >= 1 ? *frame::frame_column_at(cmp, 0) : empty_like(self.values);
  return new_series_object(with_engine_errors([&] {
    return frame::series_new(index::label_name_clone(self.name), frame::frame_row_index(cmp), std::move(values));
  }));
}

DataFrame frame_compare_py(const DataFrame& self, const DataFrame& other, nb::handle align_axis,
                           nb::handle result_names, bool keep_shape, bool keep_equal) {
  using namespace compare_args_local;
  const bool side = parse_compare_align_axis(align_axis, "DataFrame");
  auto [self_name, other_name] = parse_result_names(result_names);
  return with_engine_errors(
      [&] { return frame::frame_compare(self, other, self_name, other_name, keep_shape, keep_equal, side ? 1 : 0); });
}

}  // namespace qv::py
