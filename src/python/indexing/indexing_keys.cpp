#include "python/indexing/indexing_keys.h"

#include <Python.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/select/truncate.h"
#include "index/period_index.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace indexing_keys_local {

// The Python key as a column text, or none; conversion errors are dropped.
std::optional<std::string> py_key_to_text(const frame::DataFrame& frame, nb::handle key) {
  std::optional<IndexLabel> label;
  if (PyUnicode_Check(key.ptr())) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(key.ptr(), &n);
    if (s == nullptr) {
      PyErr_Clear();  // lone surrogates
      return std::nullopt;
    }
    label = IndexLabel::utf8(std::string(s, static_cast<std::size_t>(n)));
  } else {
    try {
      label = py_to_index_label(key);
    } catch (nb::python_error&) {
      return std::nullopt;
    }
  }
  if (auto text = column_text_for_label(frame, *label)) return text;
  if (label->is(IndexLabelKind::Int64)) {
    return column_text_for_label(frame, IndexLabel::float64(static_cast<double>(label->as_int64())));
  }
  if (label->is(IndexLabelKind::Float64)) {
    const double x = label->as_f64();
    if (std::fabs(x) < 9.2e18 && x == std::trunc(x)) {
      return column_text_for_label(frame, IndexLabel::int64(static_cast<std::int64_t>(x)));
    }
  }
  return std::nullopt;
}

bool is_series_object(nb::handle obj) { return downcast<PySeries>(obj) != nullptr; }

bool needs_no_conversion(nb::handle item) {
  PyObject* p = item.ptr();
  return PyList_Check(p) || PyTuple_Check(p) || PyUnicode_Check(p) || is_series_object(item);
}

bool is_missing_label(const IndexLabel& l) { return types::label_is_missing(l); }

std::optional<std::int64_t> period_start_or_none(std::int64_t ordinal, types::PeriodFreq freq) {
  try {
    return index::period_start(ordinal, freq);
  } catch (const qv::Error&) {
    return std::nullopt;
  } catch (const qv::Panic&) {
    return std::nullopt;
  }
}

[[noreturn]] void raise_key_text(const std::string& text) {
  nb::object arg = nb::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!arg.is_valid()) throw nb::python_error();
  set_error_with_arg(PyExc_KeyError, arg);
  throw nb::python_error();
}

// A period text of another frequency: the labels whose period starts inside the key's.
std::optional<std::vector<std::uint64_t>> period_span_rows(std::span<const IndexLabel> labels,
                                                           const types::PeriodValue& key, const std::string& text) {
  const std::int64_t next =
      key.ordinal == std::numeric_limits<std::int64_t>::max() ? key.ordinal : key.ordinal + 1;
  const auto lo = period_start_or_none(key.ordinal, key.freq);
  const auto hi = period_start_or_none(next, key.freq);
  if (!lo || !hi) return std::nullopt;
  std::vector<std::uint64_t> rows;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (!l.is(IndexLabelKind::Period) || is_missing_label(l)) continue;
    const auto start = period_start_or_none(l.as_period().ordinal, l.as_period().freq);
    if (start && *start >= *lo && *start < *hi) rows.push_back(i);
  }
  if (rows.empty()) raise_key_text(text);
  return rows;
}

}  // namespace indexing_keys_local
}  // namespace

std::optional<std::string> column_text_for_label(const frame::DataFrame& frame, const IndexLabel& label) {
  std::string text = label.is(IndexLabelKind::Utf8) ? label.as_utf8() : types::label_to_string(label);
  if (frame::frame_column(frame, text) == nullptr) return std::nullopt;
  if (!types::label_eq(frame::column_label_by_name(frame.columns, text), label)) return std::nullopt;
  return text;
}

std::optional<std::vector<std::string>> key_label_list(const frame::DataFrame& frame, nb::handle key) {
  using namespace indexing_keys_local;
  PyObject* k = key.ptr();
  if (PyTuple_Check(k) || PyUnicode_Check(k)) return std::nullopt;
  if (PyList_Check(k)) {
    const Py_ssize_t n = PyList_GET_SIZE(k);
    if (n == 0) return std::nullopt;
    bool all_plain = true;
    for (Py_ssize_t i = 0; i < n && all_plain; ++i) all_plain = needs_no_conversion(PyList_GET_ITEM(k, i));
    if (all_plain) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    // The list may change under a key's own methods: re-read its size each step.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(k); ++i) {
      nb::object item = nb::borrow(PyList_GET_ITEM(k, i));
      auto text = py_key_to_text(frame, item);
      if (!text) return std::nullopt;
      out.push_back(std::move(*text));
    }
    return out;
  }
  if (is_series_object(key)) return std::nullopt;
  const int sized = PyObject_HasAttrString(k, "__len__");
  if (sized != 0) return std::nullopt;
  auto text = py_key_to_text(frame, key);
  if (!text) return std::nullopt;
  return std::vector<std::string>{std::move(*text)};
}

void check_bool_mask_missing(const frame::Series& series) {
  const columnar::Column& values = series.values;
  if (values.dtype().is(types::DTypeKind::Bool) && columnar::column_has_nulls(values)) {
    raise_value_error("Cannot mask with non-boolean array containing NA / NaN values");
  }
}

ResolvedKey resolve_text_label_key(std::span<const IndexLabel> labels, const IndexLabel& key) {
  using namespace indexing_keys_local;
  if (!key.is(IndexLabelKind::Utf8)) return key;
  const std::string& text = key.as_utf8();
  const IndexLabel* first = nullptr;
  for (const IndexLabel& l : labels) {
    if (!is_missing_label(l)) {
      first = &l;
      break;
    }
  }
  if (first != nullptr && first->is(IndexLabelKind::Period)) {
    const std::optional<types::PeriodValue> parsed = types::try_parse_period_text(text);
    if (parsed && parsed->ordinal != types::kNaT) {
      const types::PeriodFreq freq = first->as_period().freq;
      if (parsed->freq == freq) return IndexLabel::period(types::PeriodValue{parsed->ordinal, freq});
      if (auto rows = period_span_rows(labels, *parsed, text)) return std::move(*rows);
    }
  }
  // Only missing labels, or none: no datetime for the text to fall among.
  if (first == nullptr) return key;
  frame::PartialKeyLookup found;
  try {
    found = frame::datetime_partial_key_lookup(labels, text);
  } catch (const qv::Error&) {
    raise_key_text(text);
  }
  switch (found.kind) {
    case frame::PartialKeyLookup::Kind::Exact: return found.exact;
    case frame::PartialKeyLookup::Kind::Positions: return std::move(found.positions);
    default: return key;
  }
}

void check_sort_kind(std::optional<std::string_view> kind) {
  if (!kind) return;
  static constexpr std::string_view kAccepted[] = {"heap",     "quick",     "merge",    "stable",
                                                   "heapsort", "quicksort", "mergesort"};
  for (std::string_view ok : kAccepted) {
    if (*kind == ok) return;
  }
  raise_value_error(fmt::format("sort kind must be one of 'quick', 'heap', or 'stable' (got '{}')", *kind));
}

}  // namespace qv::py
