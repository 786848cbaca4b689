// The condition and replacement of where and mask in every Python form they take, made
// engine values before anything is replaced, and the small steps the methods run after.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// A frame of booleans, or a boolean Series broadcast across the columns.
using WhereCond = std::variant<frame::DataFrame, frame::Series>;
// A scalar (missing NaN for None or no other), a Series or, for frames, a DataFrame.
using WhereOther = std::variant<types::Scalar, frame::Series, frame::DataFrame>;

// An invalid handle for `other` counts as not given.
WhereCond frame_where_cond(const frame::DataFrame& target, nb::handle cond);
WhereOther frame_where_other(const frame::DataFrame& target, nb::handle other);
frame::Series series_where_cond(const frame::Series& target, nb::handle cond);
WhereOther series_where_other(const frame::Series& target, nb::handle other);

// One column built from the values over a copy of the index.
frame::Series series_from_scalars(std::string_view name, const index::Index& index, std::vector<types::Scalar> values);
// The named column as a Series; KeyError with the name when absent.
frame::Series frame_column_series(const frame::DataFrame& frame, std::string_view name);
// The condition column paired with the target column at `position`: by position when
// both frames have the same column names in the same order, else by name (a repeated name
// then cannot be paired: ValueError). None when the condition has no such column.
std::optional<frame::Series> frame_cond_column_series(const frame::DataFrame& target, const frame::DataFrame& cond,
                                                      std::uint64_t position);

// The target where the condition (aligned to its labels) is true, the replacement
// elsewhere; a Frame replacement is refused.
frame::Series series_where_apply(const frame::Series& target, const frame::Series& cond, const WhereOther& other);

// At most one FutureWarning when an in-place where changes the dtype for a scalar other.
void warn_incompatible_setitem_dtype(const frame::Series& target, const frame::Series& result,
                                     const WhereOther& other);

}  // namespace qv::py
