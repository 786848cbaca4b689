// DataFrame.where and DataFrame.mask in the engine: keep the cells whose condition is
// true (where) or false (mask) and replace the others; a missing or non-boolean
// condition replaces in both. The result has self's rows, columns and labels.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

DataFrame frame_where_frame(const DataFrame& self, const DataFrame& cond, const DataFrame& other);
DataFrame frame_mask_frame(const DataFrame& self, const DataFrame& cond, const DataFrame& other);
DataFrame frame_where_scalar(const DataFrame& self, const DataFrame& cond, const std::optional<types::Scalar>& other);
DataFrame frame_mask_scalar(const DataFrame& self, const DataFrame& cond, const std::optional<types::Scalar>& other);

// The column of `other` paired with column position k of `self`: by position when the
// two name lists are identical, else by name. A repeated name on either side with
// unequal lists cannot be paired: "cannot reindex on an axis with duplicate labels".
const Column* frame_matching_column(const DataFrame& self, const DataFrame& other, std::uint64_t k);

// The dtype a where/mask column ends in: integer columns that gain a missing cell turn
// float64, nullable targets keep their nullable dtype over their plain counterpart.
Column frame_where_coerce(const Column& target, const Column& replacement);

// Text flags and storage codes of `source`'s columns carried over to `result`'s columns
// at the same positions (the two have the same names in the same order).
DataFrame frame_inherit_column_flags(const DataFrame& source, DataFrame result);

}  // namespace qv::frame
