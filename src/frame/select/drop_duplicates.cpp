#include "frame/select/drop_duplicates.h"

#include <algorithm>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "types/error.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/select/frame_duplicates.h"
#include "frame/select/key_table.h"
#include "frame/select/row_duplicates.h"
#include "frame/select/row_keys.h"
#include "frame/select/take_rows.h"
#include "frame/sort/frame_sort.h"

namespace qv::frame {
namespace {
namespace drop_duplicates_local {

using types::DTypeKind;

// Stops at the first repeat: a column that repeats early costs little.
bool keys_distinct(std::uint64_t n, auto key_at) {
  KeyTable table(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!table.insert(key_at(i))) return false;
  }
  return true;
}

// Whether the column, every row valid, holds pairwise distinct values. Null, interval and
// sparse columns, and any column with a missing value, give no answer (false).
bool column_all_valid_distinct(const Column& column) {
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::Null || kind == DTypeKind::Interval || kind == DTypeKind::Sparse) return false;
  if (!columnar::validity_all_valid(column.validity())) return false;
  const std::uint64_t n = columnar::column_len(column);
  if (kind == DTypeKind::Float64 || kind == DTypeKind::Float64Nullable) {
    const std::optional<std::span<const double>> values = columnar::column_f64_slice(column);
    if (!values) return false;
    // Canonical keys: -0.0 and 0.0, or two NaNs, are one value to the row flags too.
    return keys_distinct(n, [&](std::uint64_t i) { return canonical_f64_key((*values)[i]); });
  }
  if (const auto ints = columnar::column_i64_slice(column)) {
    return keys_distinct(n, [&](std::uint64_t i) { return static_cast<std::uint64_t>((*ints)[i]); });
  }
  const std::vector<std::int64_t> codes = column_dense_codes(column, true);
  std::int64_t top = -1;
  for (std::int64_t c : codes) {
    if (c < 0) return false;  // a missing value (NaN, NaT, null) ends the test
    top = std::max(top, c);
  }
  return static_cast<std::uint64_t>(top + 1) == n;
}

// Kept positions of one float column: present values by canonical key, the first missing
// row (masked or NaN) met in scan order, nothing else.
std::vector<std::uint64_t> unique_positions_f64(const columnar::F64WithValidity& column, bool keep_last) {
  const std::uint64_t n = column.values.size();
  const bool all_valid = column.validity == nullptr || columnar::validity_all_valid(*column.validity);
  const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(*column.validity);
  std::vector<std::uint64_t> kept;
  KeyTable table(n);
  bool missing_kept = false;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = keep_last ? n - 1 - k : k;
    const double x = column.values[i];
    const bool valid = all_valid || ((words[i >> 6] >> (i & 63)) & 1) != 0;
    if (!valid || x != x) {
      if (!missing_kept) {
        missing_kept = true;
        kept.push_back(i);
      }
      continue;
    }
    if (table.insert(canonical_f64_key(x))) kept.push_back(i);
  }
  if (keep_last) std::reverse(kept.begin(), kept.end());
  return kept;
}

DataFrame take_kept(const DataFrame& frame, std::span<const std::uint64_t> kept, bool ignore_index) {
  // Checked take: "row position {} out of bounds for length {}" guards the unchecked gather.
  DataFrame out = inherit_frame_metadata(frame_take_rows_bounded(frame, kept), frame);
  if (ignore_index) out = frame_reset_index_default(std::move(out));
  return out;
}

}  // namespace drop_duplicates_local
}  // namespace

UniquePositions unique_positions_i64(std::span<const std::int64_t> values, bool keep_last) {
  using namespace drop_duplicates_local;
  UniquePositions out;
  const std::uint64_t n = values.size();
  if (n == 0) return out;
  out.positions.reserve(std::min<std::uint64_t>(n, 1U << 20));
  // A direct table over value - min beats hashing while the span stays near the row count.
  if (const std::optional<Int64Span> range = int64_small_span(values, dense_span_cap(n))) {
    const auto base = static_cast<std::uint64_t>(range->min);
    std::vector<std::uint8_t> seen(range->span, 0);
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t i = keep_last ? n - 1 - k : k;
      std::uint8_t& s = seen[static_cast<std::uint64_t>(values[i]) - base];
      if (s == 0) {
        s = 1;
        out.positions.push_back(i);
      }
    }
    out.any_repeat = out.positions.size() != n;
  } else {
    KeyTable table(n);
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t i = keep_last ? n - 1 - k : k;
      if (k + 16 < n) table.prefetch(static_cast<std::uint64_t>(values[keep_last ? i - 16 : i + 16]));
      if (table.insert(static_cast<std::uint64_t>(values[i]))) {
        out.positions.push_back(i);
      } else {
        out.any_repeat = true;
      }
    }
  }
  if (keep_last) std::reverse(out.positions.begin(), out.positions.end());
  return out;
}

DataFrame frame_drop_duplicates(const DataFrame& frame, const std::optional<std::vector<std::string>>& names,
                                index::DuplicateKeep keep, bool ignore_index) {
  using namespace drop_duplicates_local;
  const std::vector<std::uint64_t> subset = resolve_subset_positions(frame, names);

  if (!ignore_index) {
    for (std::uint64_t p : subset) {
      const Column* column = frame_column_at(frame, p);
      QV_CHECK(column != nullptr, "selected column must exist");
      if (column_all_valid_distinct(*column)) return frame_clone(frame);
    }
  }

  if ((keep == index::DuplicateKeep::First || keep == index::DuplicateKeep::Last) && subset.size() == 1) {
    const Column* column = frame_column_at(frame, subset[0]);
    QV_CHECK(column != nullptr, "column must exist");
    const bool keep_last = keep == index::DuplicateKeep::Last;
    std::optional<std::vector<std::uint64_t>> kept;
    if (const auto floats = columnar::column_f64_with_validity(*column)) {
      kept = unique_positions_f64(*floats, keep_last);
    } else if (const auto ints = columnar::column_i64_slice(*column)) {
      kept = unique_positions_i64(*ints, keep_last).positions;
    }
    if (kept) {
      if (kept->size() != columnar::column_len(*column) || ignore_index) return take_kept(frame, *kept, ignore_index);
      return frame_clone(frame);
    }
  }

  const std::vector<std::uint8_t> flags = frame_duplicated(frame, subset, keep);
  std::vector<std::uint64_t> kept;
  kept.reserve(flags.size());
  for (std::uint64_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == 0) kept.push_back(i);
  }
  if (kept.size() != flags.size() || ignore_index) return take_kept(frame, kept, ignore_index);
  return frame_clone(frame);
}

}  // namespace qv::frame
