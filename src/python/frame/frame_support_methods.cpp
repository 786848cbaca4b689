#include "python/frame/frame_support_methods.h"

#include <cmath>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/select/row_ranges.h"
#include "index/index_meta.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"
#include "python/module/objects.h"
#include "python/reductions/reduction_helpers.h"
#include "types/float_text.h"

namespace qv::py {

namespace {
namespace frame_support_methods_local {

[[noreturn]] void raise_no_literal(std::string_view name, const types::Scalar& value) {
  raise_not_implemented(fmt::format("query/eval with @{} holding {} is not supported by quorvin yet", name,
                                    scalar_debug_text(value)));
}

// A Python integer that did not fit int64 arrived as a float: its own digits are exact.
std::optional<std::string> exact_integer_digits(nb::handle value) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) return std::nullopt;
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object as_int = nb::steal(index);
  return py_str_text(as_int);
}

bool labels_eq(std::span<const types::IndexLabel> a, std::span<const types::IndexLabel> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!types::label_eq(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace frame_support_methods_local
}  // namespace

std::vector<std::vector<types::Scalar>> columns_values_owned(const frame::DataFrame& frame, std::uint64_t start,
                                                             std::uint64_t end) {
  std::vector<std::vector<types::Scalar>> out;
  for (std::uint64_t p = start; p < end; ++p) {
    const columnar::Column* c = frame::frame_column_at(frame, p);
    if (!c) QV_PANIC("col in bounds");
    const auto values = columnar::column_values(*c);
    out.emplace_back(values.begin(), values.end());
  }
  return out;
}

std::vector<nb::object> row_values_as_py(std::span<const frame::Series> series, std::uint64_t row) {
  std::vector<nb::object> out;
  out.reserve(series.size());
  for (const frame::Series& s : series) {
    const types::Scalar* v = columnar::column_value_at(s.values, row);
    if (!v) panic_position_out_of_bounds(row, columnar::column_len(s.values));
    out.push_back(engine_scalar_to_py(*v));
  }
  return out;
}

std::vector<frame::Series> asof_rows_for_labels(const frame::DataFrame& frame, nb::handle labels,
                                                const std::optional<std::vector<std::string>>& subset) {
  std::vector<frame::Series> out;
  for (nb::handle item : labels) {
    const types::IndexLabel label = py_to_index_label(item);
    try {
      out.push_back(frame::frame_asof(frame, label, subset));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return out;
}

std::vector<nb::object> results_to_arrays(std::span<const nb::object> objects, nb::handle numpy) {
  nb::object asarray = numpy.attr("asarray");
  std::vector<nb::object> out;
  out.reserve(objects.size());
  for (const nb::object& obj : objects) out.push_back(asarray(obj));
  return out;
}

std::vector<std::uint64_t> result_ndims(std::span<const nb::object> objects) {
  std::vector<std::uint64_t> out;
  out.reserve(objects.size());
  for (const nb::object& obj : objects) {
    nb::object ndim = obj.attr("ndim");
    nb::object index = nb::steal(PyNumber_Index(ndim.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    const unsigned long long n = PyLong_AsUnsignedLongLong(index.ptr());
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
    out.push_back(n);
  }
  return out;
}

std::optional<std::vector<columnar::Column>> result_values_aligned(std::span<const nb::object> results,
                                                                   const index::Index& expected,
                                                                   std::uint64_t expected_len) {
  std::vector<columnar::Column> out;
  out.reserve(results.size());
  for (const nb::object& result : results) {
    const bool was_series = downcast<PySeries>(result) != nullptr;
    nb::object obj = was_series ? result : series_type_object()(result);
    auto s = extract_shared<PySeries>(obj);
    const bool fits = was_series ? index::index_equals(s->value.index, expected)
                                 : columnar::column_len(s->value.values) == expected_len;
    if (!fits) return std::nullopt;
    out.push_back(s->value.values);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> dedupe_group_names(std::span<const std::string> names,
                                                                    const NameCounts& counts, std::uint64_t start,
                                                                    std::vector<std::string>& out) {
  std::vector<std::pair<std::string, std::string>> renames;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const std::uint64_t position = start + i;
    auto it = counts.find(names[i]);
    if (it == counts.end()) QV_PANIC("no entry found for key");
    std::string kept = names[i];
    if (it->second > 1) {
      kept = fmt::format("{}\x1f{}\x1f", names[i], position);
      renames.emplace_back(kept, names[i]);
    }
    if (out.size() <= position) out.resize(position + 1);
    out[position] = std::move(kept);
  }
  return renames;
}

std::string query_literal_text(std::string_view name, nb::handle value) {
  using namespace frame_support_methods_local;
  using types::ScalarTag;
  // The text is pasted into an expression, so it must read back as exactly this value and
  // never as a name or as more than one token.
  const types::Scalar s = py_to_engine_scalar(value);
  switch (s.tag()) {
    case ScalarTag::Bool: return s.as_bool() ? "True" : "False";
    case ScalarTag::Int64: return fmt::format("{}", s.as_int64());
    case ScalarTag::Float64: {
      if (auto digits = exact_integer_digits(value)) return *digits;
      const double x = s.as_f64();
      if (!std::isfinite(x)) raise_no_literal(name, s);
      // Whole floats are written by their exact digits: beyond 2^53 the shortest digits
      // padded with zeros name another number.
      if (x == std::trunc(x)) return fmt::format("{:.0f}", x);
      return types::float_display_text(x);
    }
    case ScalarTag::Utf8: {
      const std::string& text = s.as_utf8();
      return py_str_text(nb::repr(nb::str(text.data(), text.size())));
    }
    default: break;
  }
  raise_no_literal(name, s);
}

std::vector<std::string> query_literal_texts(std::string_view name, nb::handle values) {
  std::vector<std::string> out;
  for (nb::handle item : values) out.push_back(query_literal_text(name, item));
  return out;
}

std::vector<std::pair<std::optional<index::LabelName>, std::vector<types::IndexLabel>>> multiindex_level_pairs(
    const index::MultiIndex& mi, std::uint64_t start, std::uint64_t end) {
  std::vector<std::pair<std::optional<index::LabelName>, std::vector<types::IndexLabel>>> out;
  for (std::uint64_t level = start; level < end; ++level) {
    index::Index idx = [&] {
      try {
        return index::multiindex_level_index(mi, level);
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
    }();
    const auto labels = index::index_values_slice(idx);
    std::optional<index::LabelName> level_name;
    if (level < mi.names.size()) level_name = mi.names[level];
    out.emplace_back(std::move(level_name), std::vector<types::IndexLabel>(labels.begin(), labels.end()));
  }
  return out;
}

std::vector<std::string> flat_column_names_for_keys(const frame::DataFrame& frame, const index::MultiIndex& keys) {
  using namespace frame_support_methods_local;
  std::vector<std::string> out;
  const std::uint64_t height = index::multiindex_height(keys);
  const index::MultiIndex* columns = frame.column_multiindex ? &*frame.column_multiindex : nullptr;
  for (std::uint64_t r = 0; r < height; ++r) {
    const index::RowTuple key = index::multiindex_row(keys, r).value_or(index::RowTuple{});
    std::optional<std::string> name;
    if (columns) {
      const std::uint64_t n = index::multiindex_height(*columns);
      for (std::uint64_t p = 0; p < n && !name; ++p) {
        const auto row = index::multiindex_row(*columns, p);
        if (row && labels_eq(*row, key)) name = frame::column_name_at(frame, p);
      }
    }
    if (!name) {
      std::string joined;
      for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) joined += '_';
        joined += types::label_to_string(key[i]);
      }
      name = std::move(joined);
    }
    out.push_back(std::move(*name));
  }
  return out;
}

std::uint8_t clip_bound_state(const ClipBound& bound, std::string_view column, std::uint64_t row) {
  using types::ScalarTag;
  if (!bound.frame) {
    if (!bound.scalar) return 1;
    return std::isnan(*bound.scalar) ? 1 : 2;
  }
  const columnar::Column* c = frame::frame_column(*bound.frame, column);
  if (!c) return 0;
  if (row >= bound.aligned_rows.size()) panic_position_out_of_bounds(row, bound.aligned_rows.size());
  const std::optional<std::uint64_t> aligned = bound.aligned_rows[row];
  if (!aligned) return 0;
  const types::Scalar* v = columnar::column_value_at(*c, *aligned);
  if (!v) return 0;
  if (v->is_missing()) return 1;
  const ScalarTag tag = v->tag();
  return tag == ScalarTag::Bool || tag == ScalarTag::Int64 || tag == ScalarTag::Float64 ? 2 : 1;
}

std::pair<std::vector<types::IndexLabel>, std::vector<types::IndexLabel>> partition_labels_by_column(
    const frame::DataFrame& frame, std::span<const types::IndexLabel> labels) {
  std::pair<std::vector<types::IndexLabel>, std::vector<types::IndexLabel>> out;
  for (const types::IndexLabel& label : labels) {
    std::string text;
    types::label_display(label, text);
    (frame::frame_column(frame, text) ? out.first : out.second).push_back(label);
  }
  return out;
}

}  // namespace qv::py
