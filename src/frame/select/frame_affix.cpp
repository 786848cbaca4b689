#include "frame/select/frame_affix.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace frame_affix_local {

struct fa_Affix {
  std::string_view text;
  bool before = true;
  std::string apply(std::string_view label) const {
    std::string out;
    out.reserve(text.size() + label.size());
    if (before) {
      out.append(text).append(label);
    } else {
      out.append(label).append(text);
    }
    return out;
  }
};

index::LabelVec fa_affixed_labels(std::span<const IndexLabel> labels, const fa_Affix& affix) {
  index::LabelVec out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) out.push_back(IndexLabel::utf8(affix.apply(types::label_to_string(l))));
  return out;
}

MultiIndex fa_affixed_multiindex(const MultiIndex& mi, const fa_Affix& affix) {
  MultiIndex out = index::multiindex_clone(mi);
  for (index::LabelVec& level : out.levels) level = fa_affixed_labels(level, affix);
  out.pair_codes.reset();
  return out;
}

FrameError fa_duplicate_labels() {
  return FrameError::compatibility_rejected("rename: duplicate labels are present");
}

DataFrame fa_with_affix(const DataFrame& frame, const fa_Affix& affix, std::int64_t axis) {
  if (axis == 0) {
    DataFrame out = frame_clone(frame);
    Index index = index::index_new(fa_affixed_labels(index::index_values_slice(frame.index), affix));
    index.set_name(frame.index.name());
    // Distinct labels can collide once affixed (1 and "1"); a frame refusing duplicates refuses that.
    if (!frame.allows_duplicate_labels && index::index_has_duplicates(index)) throw fa_duplicate_labels();
    if (const MultiIndex* mi = frame_row_multiindex(frame)) {
      index.set_row_multiindex(std::make_shared<const MultiIndex>(fa_affixed_multiindex(*mi, affix)));
    }
    out.index = std::move(index);
    out.row_multiindex.reset();
    return out;
  }
  if (axis == 1) {
    NameList names;
    for (std::string_view name : frame_column_names(frame)) names.push_back(affix.apply(name));
    DataFrame out = frame_set_column_names(frame, std::move(names));
    if (!frame.allows_duplicate_labels && frame_has_duplicate_column_names(out)) throw fa_duplicate_labels();
    out.columns.name = frame.columns.name;
    if (frame.column_multiindex) out.column_multiindex = fa_affixed_multiindex(*frame.column_multiindex, affix);
    return out;
  }
  throw FrameError::compatibility_rejected(fmt::format("axis must be 0 or 1, got {}", axis));
}

}  // namespace frame_affix_local
}  // namespace

DataFrame frame_add_prefix(const DataFrame& frame, std::string_view prefix, std::int64_t axis) {
  return frame_affix_local::fa_with_affix(frame, {prefix, true}, axis);
}

DataFrame frame_add_suffix(const DataFrame& frame, std::string_view suffix, std::int64_t axis) {
  return frame_affix_local::fa_with_affix(frame, {suffix, false}, axis);
}

DataFrame frame_prefix_columns(const DataFrame& frame, std::string_view prefix) {
  return frame_affix_local::fa_with_affix(frame, {prefix, true}, 1);
}

DataFrame frame_suffix_columns(const DataFrame& frame, std::string_view suffix) {
  return frame_affix_local::fa_with_affix(frame, {suffix, false}, 1);
}

}  // namespace qv::frame
