// Debug texts of engine values (shown inside some user-visible messages) and the per-element
// steps of the list, label and level walks of the Python layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// ---- debug texts ----
// Utf8("a"), Int64(5), Float64(OrderedF64(1.0)), Null(NaT),
// Period(Period { ordinal: 600, freq: Monthly }),
// Interval(Interval { left: 0.0, right: 1.0, closed: Right, subtype: Int64 }).
std::string label_debug_text(const types::IndexLabel& label);
std::string null_kind_debug_text(types::NullKind kind);
std::string period_debug_text(const types::PeriodValue& p);
std::string period_freq_debug_text(types::PeriodFreq freq);
std::string interval_debug_text(const types::IntervalValue& iv);
// Null, Bool, ..., Datetime64 { tz: Some("UTC") } / Datetime64 { tz: None }, ...
std::string dtype_debug_text(const types::DType& dtype);
// The debug text of an engine error of the types, time-zone or index families; other errors
// give their message.
std::string engine_error_debug_text(const qv::Error& error);
// A text in double quotes with escapes.
std::string quoted_debug_text(std::string_view text);

// ---- element steps of walks ----

// The value at the first row labelled `label` (label equality), or a NaN-kind missing value;
// with `as_float` every missing value is answered as a Float64 NaN.
types::Scalar value_at_label_per_series(const frame::Series& series, const types::IndexLabel& label,
                                        bool as_float);
// The series' value at the position `positions` gives the label, or a NaN-kind missing value.
types::Scalar value_at_label_lookup(const frame::Series& series,
                                    const index::LabelPositionMap& positions,
                                    const types::IndexLabel& label);

enum class BitOp : std::uint8_t { And = 0, Or = 1, Xor = 2 };
const char* bit_op_symbol(BitOp op);
// Left Bool (0/1) or Int64 combined with the right operand (a Python-converted scalar whose
// Python type is `right_type_name`). None: a missing result. TypeError "unsupported operand
// type(s) for {}: 'int' and '{}'" for a right operand that is no integer.
std::optional<std::int64_t> int_bitwise_step(const types::Scalar& left, const types::Scalar& right,
                                             std::string_view right_type_name, BitOp op);
// Two column values combined by their columns' numpy kinds ('O', 'b', 'i', 'f'): bool with bool
// gives Bool, integers (booleans as 0/1) give Int64, missing operands a missing result (none).
std::optional<types::Scalar> bitwise_pair_step(const types::Scalar& left, char left_kind,
                                               const types::Scalar& right, char right_kind, BitOp op);
// The level name every index has at `level`; none when one lacks it or two differ.
std::optional<index::LabelName> common_level_names(std::span<const index::Index* const> indexes,
                                                   std::uint64_t level);
// Row `row` of a MultiIndex as a Python tuple of its labels.
nb::tuple multiindex_row_tuples(const index::MultiIndex& mi, std::uint64_t row);
// Level `level` as a flat index (index errors as Python errors).
index::Index multiindex_levels_as_indexes(const index::MultiIndex& mi, std::uint64_t level);
std::vector<types::IndexLabel> multiindex_level_labels(const index::MultiIndex& mi, std::uint64_t level);
// The level's distinct labels in label order.
std::vector<types::IndexLabel> multiindex_level_sorted_unique(const index::MultiIndex& mi,
                                                              std::uint64_t level);
// The labels of row `row`: one per level of the index's row MultiIndex, or its single label.
std::vector<types::IndexLabel> row_key_labels(const index::Index& idx, std::uint64_t row);
// obj.dtype, errors as they are.
nb::object objects_dtype_attr(nb::handle obj);
// bool(obj.columns.is_unique).
bool objects_columns_unique(nb::handle obj);
// The position of a sorted entry through its label; RuntimeError "keyed sort lost its
// position label: {}" when the label is not in the map.
std::uint64_t keyed_sort_positions(const types::IndexLabel& label,
                                   const index::LabelPositionMap& positions);

}  // namespace qv::py
