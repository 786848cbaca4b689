#include "frame/select/row_ranges.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <utility>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/sort/frame_sort.h"
#include "frame/select/head_tail.h"
#include "frame/select/take_rows.h"
#include "frame/select/truncate.h"
#include "index/index_errors.h"
#include "index/label_name.h"
#include "index/multi_edit.h"
#include "index/multi_flatten.h"
#include "index/multi_lookup.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace row_ranges_local {

FrameError rejected(std::string text, ErrorCategory category = ErrorCategory::ValueError) {
  return FrameError::compatibility_rejected(std::move(text), category);
}

// Rows [0, n) whose label is not after `where` form a prefix of ascending labels; its
// length, a pair that cannot be ordered counting as after.
std::uint64_t not_after_prefix(std::span<const types::IndexLabel> labels, const types::IndexLabel& where) {
  std::uint64_t lo = 0, hi = labels.size();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (types::label_cmp(labels[mid], where) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Reads one row's missingness: float and int columns through their typed values and
// validity, other kinds through the row's value.
struct MissingProbe {
  const Column* column = nullptr;
  std::optional<columnar::F64WithValidity> f64;
  std::optional<columnar::I64WithValidity> i64;

  explicit MissingProbe(const Column& c) : column(&c) {
    f64 = columnar::column_f64_with_validity(c);
    if (!f64) i64 = columnar::column_i64_with_validity(c);
  }

  bool missing(std::uint64_t row) const {
    if (f64) {
      return row >= f64->values.size() || std::isnan(f64->values[row]) ||
             (f64->validity != nullptr && !columnar::validity_is_valid(*f64->validity, row));
    }
    if (i64) {
      return row >= i64->values.size() ||
             (i64->validity != nullptr && !columnar::validity_is_valid(*i64->validity, row));
    }
    const std::optional<types::Scalar> v = columnar::column_scalar_at(*column, row);
    return !v || v->is_missing();
  }
};

bool row_complete(std::span<const MissingProbe> checked, std::uint64_t row) {
  for (const MissingProbe& probe : checked) {
    if (probe.missing(row)) return false;
  }
  return true;
}

}  // namespace row_ranges_local
}  // namespace

Series frame_asof(const DataFrame& frame, const types::IndexLabel& where,
                  const std::optional<std::vector<std::string>>& subset) {
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<const Column*> checked;
  if (subset) {
    checked.reserve(subset->size());
    for (const std::string& name : *subset) {
      const Column* column = frame_column(frame, name);
      if (column == nullptr) {
        throw row_ranges_local::rejected(fmt::format("asof: subset column '{}' not found", name), ErrorCategory::KeyError);
      }
      checked.push_back(column);
    }
  } else {
    checked.reserve(width);
    for (std::uint64_t j = 0; j < width; ++j) {
      const Column* column = frame_column_at(frame, j);
      QV_CHECK(column != nullptr, "column in bounds");
      checked.push_back(column);
    }
  }

  std::vector<row_ranges_local::MissingProbe> probes;
  probes.reserve(checked.size());
  for (const Column* column : checked) probes.emplace_back(*column);
  const auto labels = index::index_values_slice(frame.index);
  std::optional<std::uint64_t> found;
  for (std::uint64_t p = row_ranges_local::not_after_prefix(labels, where); p-- > 0;) {
    if (row_ranges_local::row_complete(probes, p)) {
      found = p;
      break;
    }
  }

  std::vector<types::Scalar> values;
  values.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    std::optional<types::Scalar> v;
    if (found) v = columnar::column_scalar_at(*column, *found);
    values.push_back(v ? std::move(*v) : types::Scalar::null(types::NullKind::NaN));
  }
  return series_new(index::label_name_from_label(where), index::index_new(frame_column_labels(frame)),
                    columnar::column_from_scalars(std::move(values)));
}

DataFrame frame_truncate_rows(const DataFrame& frame, const std::optional<types::IndexLabel>& lower,
                              const std::optional<types::IndexLabel>& upper) {
  const auto [start, stop] = truncate_bounds(index::index_values_slice(frame.index), lower, upper);
  return frame_rows_window(frame, RowWindow{start, stop - start});
}

DataFrame frame_row_span(const DataFrame& frame, std::uint64_t start, std::uint64_t stop) {
  return frame_rows_window(frame, RowWindow{start, stop > start ? stop - start : 0});
}

DataFrame frame_xs_level_rows(const DataFrame& frame, std::span<const types::IndexLabel> key) {
  if (!frame.row_multiindex) throw row_ranges_local::rejected("operation requires a row MultiIndex on the DataFrame");
  const std::vector<std::uint64_t> positions = index::multiindex_get_loc(*frame.row_multiindex, key);
  const std::uint64_t rows = frame_row_count(frame);
  for (const std::uint64_t p : positions) {
    if (p >= rows) throw row_ranges_local::rejected(fmt::format("row position {} out of bounds for length {}", p, rows));
  }
  DataFrame taken = frame_take_rows(frame, positions);
  if (!taken.row_multiindex) throw row_ranges_local::rejected("xs_level lost row MultiIndex metadata during row selection");

  // The key's levels go one by one from the front; at least one level must remain.
  const std::uint64_t levels = taken.row_multiindex->levels.size();
  if (key.size() >= levels) throw index::IndexEngineError::out_of_bounds(key.size(), levels);
  index::LevelsAfterDrop rest{*taken.row_multiindex};
  for (std::uint64_t k = 0; k < key.size(); ++k) rest = index::multiindex_droplevel(rest.multi(), 0);
  if (rest.is_flat()) {
    taken.index = rest.flat();
    taken.row_multiindex.reset();
  } else {
    taken.index = index::multiindex_to_flat_index(rest.multi(), "|");
    taken.row_multiindex = rest.multi();
  }
  return taken;
}

DataFrame frame_nlargest(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names) {
  return frame_n_extreme(frame, n, names, 0);
}

DataFrame frame_nsmallest(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names) {
  return frame_n_extreme(frame, n, names, 1);
}

}  // namespace qv::frame
