#include "frame/select/where_mask.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/alignment.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "frame/select/take_rows.h"
#include "frame/select/where_kernels.h"
#include "index/alignment.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace where_mask_local {

using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::string_view kDuplicateLabels = "cannot reindex on an axis with duplicate labels";

std::vector<const Column*> matching_columns(const DataFrame& self, const DataFrame& other);

constexpr std::uint8_t kFalse = 0;
constexpr std::uint8_t kTrue = 1;
constexpr std::uint8_t kMissing = 2;

// Rows of a second frame (`cond` or `other`) for each row of self.
index::IndexAlignment align_to_self(const DataFrame& self, const DataFrame& second) {
  const bool self_repeats = index::index_has_duplicates(self.index);
  if (self_repeats && index::index_equals(self.index, second.index))
    return identity_alignment(self.index, second.index);
  // A repeated self label joined to another index multiplies rows that could not be
  // put back on self's rows.
  if (self_repeats) throw FrameError::compatibility_rejected(std::string(kDuplicateLabels));
  auto alignment = index::index_align(self.index, second.index, index::JoinHow::Left);
  index::validate_alignment(alignment);
  return alignment;
}

std::vector<columnar::OptPosition> optional_positions(std::span<const std::int64_t> positions) {
  std::vector<columnar::OptPosition> out(positions.size());
  for (std::uint64_t i = 0; i < positions.size(); ++i) {
    if (positions[i] >= 0) out[i] = static_cast<std::uint64_t>(positions[i]);
  }
  return out;
}

// The replacement side of the general path: a gathered frame column, a scalar, or
// nothing (missing everywhere).
struct Replacement {
  const DataFrame* frame = nullptr;
  const index::IndexAlignment* alignment = nullptr;
  std::optional<Scalar> scalar;
};

Column general_column(const DataFrame& self, std::uint64_t k, const Column* cond_column,
                      const index::IndexAlignment& cond_alignment, const Column* other_column,
                      const Replacement& replacement, bool is_mask) {
  const Column* target = frame_column_at(self, k);
  if (target == nullptr) QV_PANIC("column in order must exist");
  const std::uint64_t n = columnar::column_len(*target);

  std::vector<std::uint8_t> states;
  if (cond_column != nullptr) {
    states = column_take_bool_states(cond_column, optional_positions(cond_alignment.right), 0);
  }
  states.resize(std::max<std::uint64_t>(states.size(), n), kMissing);

  std::optional<Column> gathered;
  if (other_column != nullptr) {
    const auto positions = optional_positions(replacement.alignment->right);
    gathered = columnar::column_take_or_null(*other_column, positions);
  }
  const auto gathered_values =
      gathered ? columnar::column_values(*gathered) : std::span<const Scalar>{};
  const Scalar missing = Scalar::null(NullKind::NaN);

  const auto values = columnar::column_values(*target);
  const std::uint8_t keep = is_mask ? kFalse : kTrue;
  std::vector<Scalar> cells;
  cells.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (states[i] == keep) {
      cells.push_back(values[i]);
    } else if (replacement.frame != nullptr) {
      cells.push_back(i < gathered_values.size() ? gathered_values[i] : missing);
    } else {
      cells.push_back(replacement.scalar ? *replacement.scalar : missing);
    }
  }
  return frame_where_coerce(*target, columnar::column_from_scalars(std::move(cells)));
}

DataFrame general_path(const DataFrame& self, const DataFrame& cond, const index::IndexAlignment& cond_alignment,
                       const Replacement& replacement, bool is_mask) {
  const std::uint64_t count = column_label_texts(self.columns).size();
  const auto cond_columns = matching_columns(self, cond);
  const auto other_columns = replacement.frame != nullptr ? matching_columns(self, *replacement.frame)
                                                          : std::vector<const Column*>(count, nullptr);
  std::vector<Column> columns;
  columns.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k)
    columns.push_back(general_column(self, k, cond_columns[k], cond_alignment, other_columns[k], replacement, is_mask));
  return frame_with_columns(self, std::move(columns));
}

DataFrame where_frame_other(const DataFrame& self, const DataFrame& cond, const DataFrame& other, bool is_mask) {
  const bool no_row_mi = !self.row_multiindex.has_value();
  const bool self_unique = index::index_is_unique(self.index);
  const bool no_repeats = !frame_has_duplicate_column_names(self);
  if (no_row_mi && self_unique && no_repeats && index::index_equals(self.index, cond.index) &&
      index::index_equals(self.index, other.index)) {
    if (auto fast = where_frame_equal_index(self, cond, other, is_mask)) return std::move(*fast);
  }
  const auto cond_alignment = align_to_self(self, cond);
  const auto other_alignment = align_to_self(self, other);
  if (no_row_mi && self_unique && no_repeats && index::index_is_unique(cond.index) &&
      index::index_is_unique(other.index) && where_frame_columns_eligible(self, cond, other)) {
    return where_frame_aligned(self, cond, cond_alignment.right, other, other_alignment.right, is_mask);
  }
  Replacement replacement;
  replacement.frame = &other;
  replacement.alignment = &other_alignment;
  return general_path(self, cond, cond_alignment, replacement, is_mask);
}

DataFrame where_scalar_other(const DataFrame& self, const DataFrame& cond, const std::optional<Scalar>& other,
                             bool is_mask) {
  if (auto fast = where_float_scalar_fast(self, cond, other, is_mask)) return std::move(*fast);
  if (auto fast = where_int_scalar_fast(self, cond, other, is_mask)) return std::move(*fast);
  const auto cond_alignment = align_to_self(self, cond);
  Replacement replacement;
  // A missing scalar is the missing replacement itself.
  if (other && !other->is(ScalarTag::Null)) replacement.scalar = *other;
  return general_path(self, cond, cond_alignment, replacement, is_mask);
}

bool has_repeats(const NameList& names) {
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The column of `other` paired with each column position of `self` (null: none).
std::vector<const Column*> matching_columns(const DataFrame& self, const DataFrame& other) {
  const auto& self_names = column_label_texts(self.columns);
  const auto& other_names = column_label_texts(other.columns);
  std::vector<const Column*> out(self_names.size(), nullptr);
  if (self_names == other_names) {
    for (std::uint64_t k = 0; k < out.size(); ++k) out[k] = frame_column_at(other, k);
    return out;
  }
  if (has_repeats(self_names) || has_repeats(other_names))
    throw FrameError::compatibility_rejected(std::string(kDuplicateLabels));
  std::unordered_map<std::string_view, std::uint64_t> position;
  for (std::uint64_t j = 0; j < other_names.size(); ++j) position.emplace(other_names[j], j);
  for (std::uint64_t k = 0; k < out.size(); ++k) {
    if (const auto it = position.find(self_names[k]); it != position.end()) out[k] = frame_column_at(other, it->second);
  }
  return out;
}

}  // namespace where_mask_local
}  // namespace

using namespace where_mask_local;

const Column* frame_matching_column(const DataFrame& self, const DataFrame& other, std::uint64_t k) {
  const auto all = matching_columns(self, other);
  return k < all.size() ? all[k] : nullptr;
}

Column frame_where_coerce(const Column& target, const Column& replacement) {
  const DType& t = target.dtype();
  const DType& r = replacement.dtype();
  bool no_missing_int = false;
  if (t.is(DTypeKind::Int64)) no_missing_int = !columnar::column_any_missing(target);
  const auto plain_of = [](DTypeKind nullable) -> std::optional<DTypeKind> {
    switch (nullable) {
      case DTypeKind::BoolNullable: return DTypeKind::Bool;
      case DTypeKind::Int64Nullable: return DTypeKind::Int64;
      case DTypeKind::Float64Nullable: return DTypeKind::Float64;
      default: return std::nullopt;
    }
  };
  if (const auto plain = plain_of(t.kind())) {
    if (r.is(*plain)) return columnar::column_with_dtype(replacement, t);
    if (r.is(DTypeKind::Null)) {
      return columnar::column_new(t, std::vector<Scalar>(columnar::column_len(replacement), Scalar::null()));
    }
  }
  if (r.is(DTypeKind::Int64) && no_missing_int && columnar::column_any_missing(replacement))
    return columnar::column_astype(replacement, DType(DTypeKind::Float64));
  if (r.is(DTypeKind::Null) && (no_missing_int || t.is(DTypeKind::Float64)))
    return columnar::column_astype(replacement, DType(DTypeKind::Float64));
  return replacement;
}

DataFrame frame_inherit_column_flags(const DataFrame& source, DataFrame result) {
  const std::uint64_t count = column_label_texts(source.columns).size();
  bool any = false;
  for (std::uint64_t k = 0; k < count && !any; ++k) {
    const Column* c = frame_column_at(source, k);
    any = c != nullptr && (c->utf8_flag() || c->narrow_width());
  }
  if (!any || column_label_texts(result.columns) != column_label_texts(source.columns)) return result;
  std::vector<Column> columns;
  columns.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    const Column* s = frame_column_at(source, k);
    const Column* r = frame_column_at(result, k);
    if (r == nullptr) QV_PANIC("column in order must exist");
    columns.push_back(s != nullptr && s->narrow_width() ? columnar::column_inherit_flags(*r, *s) : *r);
  }
  return frame_with_columns(result, std::move(columns));
}

DataFrame frame_where_frame(const DataFrame& self, const DataFrame& cond, const DataFrame& other) {
  return where_frame_other(self, cond, other, false);
}

DataFrame frame_mask_frame(const DataFrame& self, const DataFrame& cond, const DataFrame& other) {
  return where_frame_other(self, cond, other, true);
}

DataFrame frame_where_scalar(const DataFrame& self, const DataFrame& cond, const std::optional<types::Scalar>& other) {
  return frame_inherit_column_flags(self, where_scalar_other(self, cond, other, false));
}

DataFrame frame_mask_scalar(const DataFrame& self, const DataFrame& cond, const std::optional<types::Scalar>& other) {
  return where_scalar_other(self, cond, other, true);
}

}  // namespace qv::frame
