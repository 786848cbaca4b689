#include "frame/select/frame_filter.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <variant>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "frame/select/take_rows.h"
#include "index/index_meta.h"
#include "types/index_label.h"
#include "types/text_regex.h"

namespace qv::frame {

namespace {
namespace frame_filter_local {

FrameError rejected(std::string message) { return FrameError::compatibility_rejected(std::move(message)); }

// `like` or `regex`, whichever was given; one compiled pattern serves every label.
class TextMatcher {
 public:
  TextMatcher(const std::optional<std::string>& like, const std::optional<std::string>& regex) {
    if (like) {
      like_ = *like;
      return;
    }
    auto compiled = types::TextRegex::compile(*regex);
    if (auto* message = std::get_if<std::string>(&compiled)) {
      throw rejected(fmt::format("filter: invalid regex: {}", *message));
    }
    regex_.emplace(std::get<types::TextRegex>(std::move(compiled)));
  }

  bool matches(std::string_view text) const {
    if (regex_) return regex_->search(text);
    return text.find(like_) != std::string_view::npos;
  }

 private:
  std::string like_;
  std::optional<types::TextRegex> regex_;
};

std::vector<std::uint64_t> row_positions_of_items(const DataFrame& frame, const std::vector<std::string>& items) {
  if (index::index_has_duplicates(frame.index)) {
    throw rejected("filter: axis=0 items cannot reindex duplicate labels");
  }
  // Distinct labels may still share a text (1 and "1"): the later row wins.
  absl::flat_hash_map<std::string, std::uint64_t> by_text;
  std::string text;
  const std::span<const IndexLabel> labels = index::index_values_slice(frame.index);
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    text.clear();
    types::label_display(labels[i], text);
    by_text.insert_or_assign(text, i);
  }
  absl::flat_hash_set<std::string_view> seen;
  std::vector<std::uint64_t> positions;
  for (const std::string& item : items) {
    if (!seen.insert(item).second) continue;
    if (auto found = by_text.find(item); found != by_text.end()) positions.push_back(found->second);
  }
  return positions;
}

std::vector<std::uint64_t> matching_rows(const DataFrame& frame, const TextMatcher& matcher) {
  std::vector<std::uint64_t> positions;
  std::string text;
  const std::span<const IndexLabel> labels = index::index_values_slice(frame.index);
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    text.clear();
    types::label_display(labels[i], text);
    if (matcher.matches(text)) positions.push_back(i);
  }
  return positions;
}

std::vector<std::uint64_t> column_positions_of_items(const DataFrame& frame, const std::vector<std::string>& items) {
  const std::vector<std::string_view> names = frame_column_names(frame);
  if (column_store_iter(frame_column_store(frame)).has_repeats()) {
    throw rejected("filter: axis=1 items cannot reindex duplicate labels");
  }
  absl::flat_hash_map<std::string_view, std::uint64_t> by_name;
  for (std::uint64_t j = 0; j < names.size(); ++j) by_name.emplace(names[j], j);
  absl::flat_hash_set<std::string_view> seen;
  std::vector<std::uint64_t> positions;
  for (const std::string& item : items) {
    if (!seen.insert(item).second) continue;
    if (auto found = by_name.find(item); found != by_name.end()) positions.push_back(found->second);
  }
  return positions;
}

std::vector<std::uint64_t> matching_columns(const DataFrame& frame, const TextMatcher& matcher) {
  const std::vector<std::string_view> names = frame_column_names(frame);
  std::vector<std::uint64_t> positions;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (matcher.matches(names[j])) positions.push_back(j);
  }
  return positions;
}

// The chosen columns (copies) under their names, the rows and row record unchanged.
DataFrame frame_with_chosen_columns(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  pairs.reserve(positions.size());
  names.reserve(positions.size());
  for (std::uint64_t p : positions) {
    std::optional<std::string> name = column_name_at(frame, p);
    const Column* column = frame_column_at(frame, p);
    QV_CHECK(name.has_value() && column != nullptr, "column in bounds");
    names.push_back(*name);
    pairs.emplace_back(std::move(*name), columnar::column_clone(*column));
  }
  OptMultiIndex column_mi;
  if (frame.column_multiindex) column_mi = multiindex_meta_take(*frame.column_multiindex, positions);
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::move(column_mi));
  return finish_derived_frame(std::move(out), frame);
}

}  // namespace frame_filter_local
}  // namespace


DataFrame frame_filter(const DataFrame& frame, const std::optional<std::vector<std::string>>& items,
                       const std::optional<std::string>& like, const std::optional<std::string>& regex,
                       std::uint64_t axis) {
  const int given = int(items.has_value()) + int(like.has_value()) + int(regex.has_value());
  if (given != 1) throw frame_filter_local::rejected("filter: exactly one of items, like, regex must be Some");
  if (axis > 1) throw frame_filter_local::rejected(fmt::format("filter: axis must be 0 or 1, got {}", axis));
  if (axis == 0) {
    std::vector<std::uint64_t> positions;
    if (items) {
      positions = frame_filter_local::row_positions_of_items(frame, *items);
    } else {
      positions = frame_filter_local::matching_rows(frame, frame_filter_local::TextMatcher(like, regex));
    }
    return frame_take_rows_bounded(frame, positions);
  }
  std::vector<std::uint64_t> positions;
  if (items) {
    positions = frame_filter_local::column_positions_of_items(frame, *items);
  } else {
    positions = frame_filter_local::matching_columns(frame, frame_filter_local::TextMatcher(like, regex));
  }
  return frame_filter_local::frame_with_chosen_columns(frame, positions);
}

}  // namespace qv::frame
