#include "python/indexing/hier_keys.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "frame/select/truncate.h"
#include "index/index_errors.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace hier_keys_local {

struct hk_Matcher {
  enum class Kind : std::uint8_t { Equal, Range, AnyOf, Instants };
  Kind kind = Kind::Equal;
  std::optional<IndexLabel> lo;  // Equal's label, Range's start
  std::optional<IndexLabel> hi;  // Range's stop
  std::vector<IndexLabel> any;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

bool hk_is_number(const IndexLabel& l) { return l.is(IndexLabelKind::Int64) || l.is(IndexLabelKind::Float64); }

// label_cmp orders every pair of kinds; only labels of one kind (or two numbers) are
// ordered against each other here.
bool hk_orderable(const IndexLabel& a, const IndexLabel& b) {
  return a.kind() == b.kind() || (hk_is_number(a) && hk_is_number(b));
}

bool hk_matches(const hk_Matcher& m, const IndexLabel& label) {
  switch (m.kind) {
    case hk_Matcher::Kind::Equal:
      return types::label_eq(label, *m.lo);
    case hk_Matcher::Kind::Range:
      if (m.lo && (!hk_orderable(label, *m.lo) || types::label_cmp(label, *m.lo) < 0)) return false;
      if (m.hi && (!hk_orderable(label, *m.hi) || types::label_cmp(label, *m.hi) > 0)) return false;
      return true;
    case hk_Matcher::Kind::AnyOf:
      return std::any_of(m.any.begin(), m.any.end(), [&](const IndexLabel& k) { return types::label_eq(label, k); });
    case hk_Matcher::Kind::Instants:
      if (!label.is(IndexLabelKind::Datetime64) || types::label_is_missing(label)) return false;
      return m.first <= label.as_datetime_ns() && label.as_datetime_ns() <= m.last;
  }
  return false;
}

// Rows 0 upwards whose labels pass every matcher, levels tested in order.
std::vector<std::uint64_t> hk_scan(std::span<const std::span<const IndexLabel>> arrays,
                                   std::span<const hk_Matcher> matchers, std::uint64_t row_count) {
  std::vector<std::uint64_t> rows;
  for (std::uint64_t r = 0; r < row_count; ++r) {
    bool keep = true;
    for (std::size_t k = 0; k < matchers.size() && keep; ++k) {
      keep = r < arrays[k].size() && hk_matches(matchers[k], arrays[k][r]);
    }
    if (keep) rows.push_back(r);
  }
  return rows;
}

bool hk_level_holds(std::span<const IndexLabel> level, const IndexLabel& key) {
  return std::any_of(level.begin(), level.end(), [&](const IndexLabel& l) { return types::label_eq(l, key); });
}

std::vector<std::span<const IndexLabel>> hk_arrays(const index::MultiIndex& mi, std::size_t count) {
  std::vector<std::span<const IndexLabel>> out;
  for (std::size_t k = 0; k < count && k < mi.levels.size(); ++k) out.emplace_back(mi.levels[k]);
  return out;
}

// KeyError whose argument is the object itself.
[[noreturn]] void hk_raise_key_error(nb::handle obj) {
  PyErr_SetObject(PyExc_KeyError, obj.ptr());
  throw nb::python_error();
}

std::string hk_repr(nb::handle obj) {
  nb::object r = nb::steal(PyObject_Repr(obj.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  return py_str_text(r);
}

// -1, 0 or 1 for the leading labels of row r against the path; none when a label cannot be
// ordered against it.
std::optional<int> hk_row_vs_path(const index::MultiIndex& mi, std::uint64_t r, std::span<const IndexLabel> path) {
  for (std::size_t k = 0; k < path.size(); ++k) {
    const IndexLabel& l = mi.levels[k][r];
    if (!hk_orderable(l, path[k])) return std::nullopt;
    const int c = types::label_cmp(l, path[k]);
    if (c != 0) return c;
  }
  return 0;
}

std::optional<std::vector<std::uint64_t>> hk_slice_rows(const index::MultiIndex& mi, nb::handle key) {
  nb::object start = key.attr("start");
  nb::object stop = key.attr("stop");
  nb::object step = key.attr("step");
  if (!step.is_none()) return std::nullopt;
  const std::uint64_t n = index::multiindex_nlevels(mi);
  const std::uint64_t height = index::multiindex_height(mi);
  std::optional<std::uint64_t> from;
  std::optional<std::uint64_t> to;
  if (auto path = PyTuple_Check(start.ptr()) ? key_label_path(start, n) : std::nullopt) {
    for (std::uint64_t r = 0; r < height && !from; ++r) {
      const auto c = hk_row_vs_path(mi, r, *path);
      if (c && *c >= 0) from = r;
    }
  } else if (start.is_none()) {
    if (height > 0) from = 0;
  } else {
    const IndexLabel label = py_to_index_label(start);
    for (std::uint64_t r = 0; r < height && !from; ++r) {
      if (types::label_eq(mi.levels[0][r], label)) from = r;
    }
  }
  if (auto path = PyTuple_Check(stop.ptr()) ? key_label_path(stop, n) : std::nullopt) {
    for (std::uint64_t r = height; r > 0 && !to; --r) {
      const auto c = hk_row_vs_path(mi, r - 1, *path);
      if (c && *c <= 0) to = r - 1;
    }
  } else if (stop.is_none()) {
    if (height > 0) to = height - 1;
  } else {
    const IndexLabel label = py_to_index_label(stop);
    for (std::uint64_t r = height; r > 0 && !to; --r) {
      if (types::label_eq(mi.levels[0][r - 1], label)) to = r - 1;
    }
  }
  std::vector<std::uint64_t> rows;
  if (from && to && *from <= *to) {
    for (std::uint64_t r = *from; r <= *to; ++r) rows.push_back(r);
  }
  return rows;
}

std::optional<std::vector<std::uint64_t>> hk_list_rows(const index::MultiIndex& mi, nb::handle key) {
  const std::uint64_t n = index::multiindex_nlevels(mi);
  std::vector<std::uint64_t> rows;
  std::vector<nb::object> missing;
  bool all_full_tuples = true;
  std::size_t count = 0;
  for (nb::handle item : nb::iter(key)) {
    ++count;
    const auto path = key_label_path(item, n);
    if (!path) return std::nullopt;
    if (!PyTuple_Check(item.ptr()) || path->size() != n) all_full_tuples = false;
    const LevelKeyRows found = leading_level_rows(mi, *path, true);
    if (found.rows.empty()) missing.push_back(nb::borrow(item));
    rows.insert(rows.end(), found.rows.begin(), found.rows.end());
  }
  if (missing.empty()) return rows;
  if (missing.size() == count && all_full_tuples) {
    std::vector<index::RowTuple> tuples;
    for (const nb::object& item : missing) tuples.push_back(*key_label_path(item, n));
    index::MultiIndex absent;
    try {
      absent = index::multiindex_with_names(index::multiindex_from_tuples(std::move(tuples)), mi.names);
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
    raise_key_error(fmt::format("None of [{}] are in the [index]", multiindex_repr(absent)));
  }
  std::vector<std::string> shown;
  for (const nb::object& item : missing) {
    std::string text = hk_repr(item);
    if (std::find(shown.begin(), shown.end(), text) == shown.end()) shown.push_back(std::move(text));
  }
  raise_key_error(fmt::format("[{}] not in index", fmt::join(shown, ", ")));
}

}  // namespace hier_keys_local
}  // namespace

using namespace hier_keys_local;

bool is_level_scalar(nb::handle obj) {
  PyObject* p = obj.ptr();
  if (PyFloat_Check(p) || PyUnicode_Check(p)) return true;
  if (PyLong_Check(p)) return Py_TYPE(p) != &PyBool_Type;
  return downcast<PyTimestamp>(obj) != nullptr;
}

std::optional<std::vector<IndexLabel>> key_label_path(nb::handle key, std::uint64_t nlevels) {
  std::vector<IndexLabel> path;
  if (PyTuple_Check(key.ptr())) {
    const auto size = static_cast<std::uint64_t>(PyTuple_GET_SIZE(key.ptr()));
    if (size == 0 || size > nlevels) return std::nullopt;
    for (nb::handle item : nb::iter(key)) {
      if (!is_level_scalar(item)) return std::nullopt;
    }
    for (nb::handle item : nb::iter(key)) path.push_back(py_to_index_label(item));
    return path;
  }
  if (!is_level_scalar(key)) return std::nullopt;
  path.push_back(py_to_index_label(key));
  return path;
}

LevelKeyRows match_level_keys(std::span<const std::span<const IndexLabel>> arrays, std::span<const IndexLabel> keys,
                              std::uint64_t row_count, bool exact_instant) {
  LevelKeyRows out;
  const std::size_t pairs = std::min(arrays.size(), keys.size());
  std::vector<hk_Matcher> matchers(pairs);
  for (std::size_t k = 0; k < pairs; ++k) {
    const IndexLabel& key = keys[k];
    matchers[k].lo = key;
    if (!key.is(IndexLabelKind::Utf8)) continue;
    const auto level = arrays[k];
    if (hk_level_holds(level, key)) continue;
    const bool has_instants =
        std::any_of(level.begin(), level.end(), [](const IndexLabel& l) { return l.is(IndexLabelKind::Datetime64); });
    if (!has_instants) continue;
    try {
      const auto [first, last] = frame::parse_partial_date_key(key.as_utf8());
      matchers[k].kind = hk_Matcher::Kind::Instants;
      matchers[k].first = first;
      matchers[k].last = exact_instant ? first : last;
      out.partial_date_keys.push_back(k);
    } catch (const qv::Error&) {
      // Text that reads as no date stays a plain label.
    }
  }
  out.rows = hk_scan(arrays, matchers, row_count);
  return out;
}

LevelKeyRows leading_level_rows(const index::MultiIndex& mi, std::span<const IndexLabel> path, bool exact_instant) {
  if (path.size() > mi.levels.size()) {
    throw index_error_to_pyerr(index::IndexEngineError::out_of_bounds(path.size() - 1, mi.levels.size()));
  }
  const auto arrays = hk_arrays(mi, path.size());
  return match_level_keys(arrays, path, index::multiindex_height(mi), exact_instant);
}

std::optional<std::vector<std::uint64_t>> per_level_key_rows(const index::MultiIndex& mi, nb::handle key) {
  if (!PyTuple_Check(key.ptr())) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(PyTuple_GET_SIZE(key.ptr()));
  if (size == 0 || size > index::multiindex_nlevels(mi)) return std::nullopt;
  bool has_slice_or_list = false;
  for (nb::handle item : nb::iter(key)) {
    if (PyTuple_Check(item.ptr())) return std::nullopt;
    if (PySlice_Check(item.ptr()) || PyList_Check(item.ptr())) has_slice_or_list = true;
  }
  if (!has_slice_or_list) return std::nullopt;
  std::vector<hk_Matcher> matchers;
  std::size_t k = 0;
  for (nb::handle item : nb::iter(key)) {
    hk_Matcher m;
    if (PySlice_Check(item.ptr())) {
      if (!item.attr("step").is_none()) {
        raise_not_implemented("MultiIndex level slices with a step is not supported by quorvin yet");
      }
      m.kind = hk_Matcher::Kind::Range;
      nb::object start = item.attr("start");
      nb::object stop = item.attr("stop");
      if (!start.is_none()) m.lo = py_to_index_label(start);
      if (!stop.is_none()) m.hi = py_to_index_label(stop);
    } else if (PyList_Check(item.ptr())) {
      m.kind = hk_Matcher::Kind::AnyOf;
      for (nb::handle label : nb::iter(item)) m.any.push_back(py_to_index_label(label));
    } else {
      m.lo = py_to_index_label(item);
      if (!hk_level_holds(mi.levels[k], *m.lo)) hk_raise_key_error(item);
    }
    matchers.push_back(std::move(m));
    ++k;
  }
  const auto arrays = hk_arrays(mi, matchers.size());
  return hk_scan(arrays, matchers, index::multiindex_height(mi));
}

std::optional<std::vector<std::uint64_t>> tuple_list_rows(const index::MultiIndex& mi, nb::handle key) {
  if (PyList_Check(key.ptr())) return hk_list_rows(mi, key);
  if (PySlice_Check(key.ptr())) return hk_slice_rows(mi, key);
  return std::nullopt;
}

std::optional<std::vector<std::uint64_t>> multiindex_key_rows(const index::MultiIndex& mi, nb::handle key,
                                                              bool per_level_allowed) {
  if (per_level_allowed) {
    if (auto rows = per_level_key_rows(mi, key)) return rows;
  }
  if (auto rows = tuple_list_rows(mi, key)) return rows;
  const auto path = key_label_path(key, index::multiindex_nlevels(mi));
  if (!path) return std::nullopt;
  LevelKeyRows found = leading_level_rows(mi, *path, false);
  if (found.rows.empty()) return std::nullopt;
  return std::move(found.rows);
}

std::string multiindex_repr(const index::MultiIndex& mi) {
  std::vector<std::string> rows;
  const std::uint64_t height = index::multiindex_height(mi);
  for (std::uint64_t r = 0; r < height; ++r) {
    nb::object tuple = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(mi.levels.size())));
    if (!tuple.is_valid()) throw nb::python_error();
    for (std::size_t k = 0; k < mi.levels.size(); ++k) {
      PyTuple_SET_ITEM(tuple.ptr(), static_cast<Py_ssize_t>(k), label_to_py(mi.levels[k][r]).release().ptr());
    }
    rows.push_back(hk_repr(tuple));
  }
  std::vector<std::string> names;
  for (const auto& name : mi.names) {
    if (!name) {
      names.emplace_back("None");
    } else {
      names.push_back(hk_repr(name->label ? label_to_py(*name->label) : new_str(name->text)));
    }
  }
  return fmt::format("MultiIndex([{}], names=[{}])", fmt::join(rows, ", "), fmt::join(names, ", "));
}

}  // namespace qv::py
