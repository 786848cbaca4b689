#include "python/series/series_lookup.h"

#include <Python.h>

#include <algorithm>

#include "columnar/storage/column_build.h"
#include "frame/sort/series_searchsorted.h"
#include "index/index.h"
#include "index/searchsorted.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;
using types::Scalar;

std::vector<Scalar> reindex_fill_values(std::span<const Scalar> reindexed,
                                        std::span<const std::optional<std::uint64_t>> indexer,
                                        std::span<const Scalar> old, const Scalar& fill, bool keep) {
  const std::size_t rows = std::min(reindexed.size(), indexer.size());
  std::vector<Scalar> out;
  out.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    if (!indexer[r]) {
      out.push_back(reindexed[r].is_missing() ? fill : reindexed[r]);
      continue;
    }
    if (*indexer[r] >= old.size()) QV_PANIC("reindex position in bounds");
    out.push_back(keep ? reindexed[r] : old[*indexer[r]]);
  }
  return out;
}

LabelPartition partition_labels_by_set(std::span<const IndexLabel> labels, const LabelSet& set) {
  LabelPartition out;
  for (const IndexLabel& l : labels) (set.contains(l) ? out.second : out.first).push_back(l);
  return out;
}

LabelPartition partition_labels_by_list(std::span<const IndexLabel> labels, std::span<const IndexLabel> list) {
  LabelPartition out;
  for (const IndexLabel& l : labels) {
    const bool found = std::any_of(list.begin(), list.end(), [&](const IndexLabel& x) { return types::label_eq(l, x); });
    (found ? out.second : out.first).push_back(l);
  }
  return out;
}

LabelMap label_map_from_pairs(std::span<const std::pair<IndexLabel, IndexLabel>> pairs) {
  LabelMap out;
  out.reserve(pairs.size());
  for (const auto& [label, value] : pairs) out.insert_or_assign(label, value);
  return out;
}

std::vector<std::uint64_t> searchsorted_positions(const frame::Series& series, nb::handle values,
                                                  std::optional<std::string_view> side) {
  nb::object it = nb::steal(PyObject_GetIter(values.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  const std::string_view chosen = side.value_or("left");
  std::optional<index::Index> sorted;  // the values as labels, built at the first item
  std::vector<std::uint64_t> out;
  while (true) {
    nb::object item = nb::steal(PyIter_Next(it.ptr()));
    if (!item.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      break;
    }
    const Scalar needle = py_to_engine_scalar(item);
    try {
      if (!sorted) sorted = frame::series_values_as_labels(series);
      const IndexLabel label = needle.is_missing() ? IndexLabel::null() : types::scalar_to_index_label(needle);
      out.push_back(index::index_searchsorted_position(*sorted, label, chosen));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return out;
}

std::vector<std::optional<std::uint64_t>> dense_int_lookup(std::span<const std::int64_t> values, std::int64_t min_key,
                                                           std::uint64_t span,
                                                           std::span<const std::optional<std::uint64_t>> table) {
  if (span > table.size()) QV_PANIC("dense lookup span within its table");
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(values.size());
  for (const std::int64_t v : values) {
    const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(min_key);
    out.push_back(offset < span ? table[offset] : std::nullopt);
  }
  return out;
}

std::vector<std::pair<bool, std::optional<std::uint64_t>>> text_key_lookup(
    std::string_view buffer, std::span<const std::uint64_t> offsets,
    const std::unordered_map<std::string, std::uint64_t>& map) {
  std::vector<std::pair<bool, std::optional<std::uint64_t>>> out;
  if (offsets.size() < 2) return out;
  out.reserve(offsets.size() - 1);
  for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
    const std::uint64_t begin = offsets[k];
    const std::uint64_t end = offsets[k + 1];
    if (begin > end || end > buffer.size()) QV_PANIC("text offsets within their buffer");
    if (map.empty()) {
      out.emplace_back(false, std::nullopt);
      continue;
    }
    // Heterogeneous lookup is not available on std::unordered_map<std::string, …>.
    const auto found = map.find(std::string(buffer.substr(begin, end - begin)));
    if (found == map.end()) {
      out.emplace_back(false, std::nullopt);
    } else {
      out.emplace_back(true, found->second);
    }
  }
  return out;
}

}  // namespace qv::py
