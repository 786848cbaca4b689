#include "frame/select/cross_sections.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "columnar/gather/gather.h"
#include "frame/model/frame_error.h"
#include "frame/model/series_utils.h"
#include "frame/select/frame_rows.h"
#include "index/get_loc.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {

using types::IndexLabel;

namespace {
namespace cross_sections_local {

// Per-label lookups beat one pass over the rows up to this many labels.
constexpr std::size_t kDropLookupLabels = 4;

using LabelSet = absl::flat_hash_set<IndexLabel, types::IndexLabelHash, types::IndexLabelEq>;

Series take_rows(const Series& series, std::span<const std::uint64_t> positions) {
  Index taken = index::index_take(series.index, positions);
  taken.set_name(series.index.name());
  return series_with_index_and_values(series, std::move(taken), columnar::column_take(series.values, positions));
}

std::string debug_list(std::span<const IndexLabel> labels) {
  std::string out = "[";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ", ";
    out += types::index_label_debug_fmt(labels[i]);
  }
  out += "]";
  return out;
}

}  // namespace cross_sections_local
}  // namespace

namespace xsec = cross_sections_local;

Series frame_row_at_label(const DataFrame& frame, const IndexLabel& label) {
  std::optional<std::uint64_t> row;
  if (index::index_has_duplicates(frame.index)) {
    const std::span<const IndexLabel> labels = index::index_values_slice(frame.index);
    for (std::uint64_t i = 0; i < labels.size(); ++i) {
      if (types::label_eq(labels[i], label)) {
        row = i;
        break;
      }
    }
  } else {
    row = index::index_get_loc(frame.index, label);
  }
  if (!row) {
    throw FrameError::compatibility_rejected(fmt::format("loc label not found: {}", types::index_label_debug_fmt(label)),
                                             ErrorCategory::KeyError);
  }
  return frame_row_as_series(frame, *row);
}

Series series_xs_label(const Series& series, const IndexLabel& label) {
  const std::vector<std::uint64_t> positions = index::index_positions_of_label(series.index, label);
  if (positions.empty()) {
    throw FrameError::compatibility_rejected(
        fmt::format("xs: key '{}' not found in index", types::index_label_debug_fmt(label)), ErrorCategory::KeyError);
  }
  return xsec::take_rows(series, positions);
}

Series series_with_default_index(const Series& series) {
  const std::uint64_t n = index::index_len(series.index);
  index::LabelVec labels;
  labels.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) labels.push_back(IndexLabel::int64(static_cast<std::int64_t>(i)));
  Series out = series_new(index::label_name_clone(series.name), index::index_new(std::move(labels)),
                          columnar::column_clone(series.values));
  if (series.categorical) out.categorical = series.categorical;
  return out;
}

Series series_drop_labels(const Series& series, std::span<const IndexLabel> labels) {
  const std::uint64_t n = index::index_len(series.index);
  std::vector<IndexLabel> missing;
  std::vector<std::uint64_t> keep;
  const bool unique = !index::index_has_duplicates(series.index);
  if (unique && (series.index.range_span() || labels.size() <= xsec::kDropLookupLabels)) {
    std::vector<std::uint8_t> dropped(n, 0);
    for (const IndexLabel& label : labels) {
      const std::optional<std::uint64_t> p = index::index_get_loc(series.index, label);
      if (!p) {
        missing.push_back(label);
        continue;
      }
      QV_CHECK(*p < n, "label position in bounds");
      dropped[*p] = 1;
    }
    if (missing.empty()) {
      keep.reserve(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        if (dropped[i] == 0) keep.push_back(i);
      }
    }
  } else {
    const std::span<const IndexLabel> own = index::index_values_slice(series.index);
    const xsec::LabelSet drop(labels.begin(), labels.end());
    const xsec::LabelSet present(own.begin(), own.end());
    for (const IndexLabel& label : labels) {
      if (!present.contains(label)) missing.push_back(label);
    }
    if (missing.empty()) {
      keep.reserve(own.size());
      for (std::uint64_t i = 0; i < own.size(); ++i) {
        if (!drop.contains(own[i])) keep.push_back(i);
      }
    }
  }
  if (!missing.empty()) {
    throw FrameError::compatibility_rejected(fmt::format("drop: labels {} not found in index", xsec::debug_list(missing)),
                                             ErrorCategory::KeyError);
  }
  return xsec::take_rows(series, keep);
}

}  // namespace qv::frame
