// Python data to engine columns: array-likes read in one piece (engine objects, ranges,
// numpy arrays through the buffer protocol), boolean mask keys, the index and data
// arguments of constructors, mixed-zone data, pivot keys, and the per-element steps other
// areas run over Python sequences and engine vectors.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace nb = nanobind;
using columnar::Column;

// ---- array-likes to columns ----

// A Column, none (not an array-like handled here; no Python error pending), or a raised
// Python exception (nb::python_error).
std::optional<Column> py_to_engine_column(nb::handle obj);
// A list of numpy scalars of one narrow numeric dtype family as a column of that dtype.
std::optional<Column> numpy_scalar_list_to_column(nb::handle list);
// Exact `str` items of list[start, min(end, len)) packed into one UTF-8 buffer; none when
// an item is not exactly a str (a subclass does not count), does not encode, or no item was
// read, so the caller can take another road. Never raises.
std::optional<Column> exact_str_list_to_utf8_column(nb::handle list, std::size_t start, std::size_t end);
// A list of exact `float` objects as a Float64 column (NaN rows missing): the same column
// as the element-by-element route gives it, read without making scalars. None for an
// empty list or any other item. Never raises.
std::optional<Column> py_float_list_to_column(nb::handle list);
// A list of exact `int` objects that fit 64 bits as an Int64 column: the column the
// element-by-element route gives. None for an empty list or any other item. Never raises.
std::optional<Column> py_int_list_to_column(nb::handle list);
// py_to_engine_column of one element of a sequence of array-likes; none raises
// ValueError "DataFrame data format not recognized".
Column array_item_to_column(nb::handle item);

// Steps of the array road (also used by indexing code).
// A native-order numpy array of a width under 64 bits (or uint64) read through its buffer
// and widened: integers to Int64, float32 exactly to Float64. A uint64 value at or above
// 2**63 raises ValueError naming the array's largest value.
Column narrow_numeric_array_to_column(nb::handle array, types::NarrowWidth code);
// Nanoseconds of time values with their validity; an invalid (NaT) row keeps the smallest
// 64-bit value, so `nanos` alone is the NaT-coded form.
struct TimeNanos {
  std::vector<std::int64_t> nanos;
  columnar::ValidityMask validity;
};
// NaT-coded nanoseconds with the validity they imply.
TimeNanos time_nanos_from_values(std::vector<std::int64_t> nanos);
// A datetime64 or timedelta64 array cast to `unit` ("datetime64[ns]" or "timedelta64[ns]")
// and read as nanoseconds; errors of the casts pass up, values the cast would wrap raise the
// out-of-bounds errors.
TimeNanos datetimelike_array_to_nanos(nb::handle array, const char* unit);
// A Datetime64 or Timedelta64 column (by the dtype's kind; a datetime dtype's zone is kept)
// of the values; column errors as ValueError.
Column nanos_to_time_column(TimeNanos values, types::DType dtype);
// The items of an object array that are not all exact str: one time-kind column when the
// values that are not missing are all of one time kind (all NaT-or-missing gives naive
// Datetime64), else an "object" column with the missing values invalid.
Column objects_to_column(std::span<const nb::object> items);
// The labels of an index object (plain, datetime, timedelta, categorical or period), copied in
// order; none for anything else, a MultiIndex included. Never raises.
std::optional<std::vector<types::IndexLabel>> index_object_labels(nb::handle obj);
// The items of an exact `range` as 64-bit integers; OverflowError outside the range.
std::vector<std::int64_t> py_range_to_int64_values(nb::handle range);

// ---- boolean mask keys ----

// The key as one byte (0/1) per element when it is a boolean mask, else none. Never
// raises (errors on the way are cleared).
std::optional<std::vector<std::uint8_t>> extract_bool_mask(nb::handle key);

// ---- index and data arguments of constructors ----

// Shared borrow of the engine Index of a plain Index object (Index, RangeIndex,
// IntervalIndex); TypeError for typed index classes and non-indexes.
SharedRef<PyIndex> extract_plain_index(nb::handle obj);
// The dtype hint of a plain index; None (255) for anything else. Never raises.
index::DtypeHint plain_index_tag(nb::handle obj);
// Categories and ordered flag of a CategoricalIndex; none otherwise. Never raises.
std::optional<index::IndexCategories> categorical_index_categories(nb::handle obj);
// The `index=` argument (not None) as an engine Index.
index::Index index_arg_to_index(nb::handle index_arg);
// The `index=` argument (not None) as an engine Index of `required_len` labels.
index::Index index_arg_for_data(nb::handle index_arg, std::uint64_t required_len);
// The RangeSpan a newly built row index keeps. `data` and `index_arg` may be null
// handles (not given). Never raises.
std::optional<index::RangeSpan> constructed_row_range_span(nb::handle data, nb::handle index_arg,
                                                           bool for_frame, const index::Index& built);
// Renames the owner's row axis (links_columns false) or column axis (true).
void rename_owner_index(nb::handle owner, const std::optional<index::LabelName>& name, bool links_columns);
// Body of the owner-linked `name` setters: renames `self` and then its owner's axis.
void linked_index_set_name(nb::handle self, nb::handle value);

// An exact `range` (lazy labels, span kept) or a one-dimensional numpy array of datetimes,
// durations or native int64 read as a typed Index; an empty array of a known dtype gives an
// empty Index remembering it. None for everything else.
std::optional<index::Index> py_array_to_index(nb::handle obj);
// The labels of a value given for an axis: an index object's labels, a Series' values, the
// items of a list, tuple or other iterable (numbers mixed with missing labels normalised);
// with no value (an invalid handle) the labels 0 .. n-1. TypeError "Index must be a sequence
// or Index" when the value cannot be iterated.
std::vector<types::IndexLabel> py_to_axis_index(nb::handle obj, std::uint64_t n);
// Int64 labels mixed with Float64 or missing labels all become Float64 (missing ones NaN),
// when every label is a number or missing.
std::vector<types::IndexLabel> normalize_numeric_labels(std::vector<types::IndexLabel> labels);

// ---- mixed time-zone and object data ----

std::optional<Column> try_datetime_data_column(nb::handle data);
frame::Series series_convert_object_values(const frame::Series& series);
frame::Series row_series_restore_zones(const frame::DataFrame& frame, frame::Series row);

// ---- pivot key columns ----

struct PivotKeyRename {
  std::string generated;
  std::optional<index::LabelName> own_name;
};
struct PivotContext {
  frame::DataFrame& frame;
  const index::Index& row_index;
  std::vector<PivotKeyRename>& renames;
};
// A Series, or a non-str object whose `ndim` is the integer 1; an Exception while reading
// `ndim` counts as no.
bool is_array_like_key(nb::handle key);
// The key itself when it is not an array-like key; else the key's values become a private
// column of the frame ("__qv_pivot_key_{n}__", made unique) and its name is returned.
nb::object pivot_key_to_column(PivotContext& ctx, nb::handle key);

// ---- element steps of conversion loops ----

// Operand descriptor of the logical operators on object data (also `scalar_kind_key`).
struct ScalarKindKey {
  enum class Kind : std::uint8_t { Missing, Bool, Int, TypeName } kind = Kind::Missing;
  bool b = false;
  std::int64_t i = 0;
  const char* type_name = "";  // "float", "str", "Timedelta", "Timestamp", "object"
};
ScalarKindKey scalar_kind_key(const types::Scalar& value);
enum class LogicalOp : std::uint8_t { And, Or, Xor };
// One element of `&`, `|`, `^` on object data: a missing element gives none (with
// *saw_missing set); bool with bool by the operator, bool/int as integers; TypeError
// "unsupported operand type(s) for {}: '{}' and '{}'" otherwise.
std::optional<types::Scalar> logical_object_step(LogicalOp op, const types::Scalar& element,
                                                 const ScalarKindKey& other, bool* saw_missing);
// The descriptor of the scalar operand `other`, or of an array operand by numpy dtype kind.
ScalarKindKey operand_key_of_dtype_kind(std::string_view numpy_kind);
// `times=` of ewm: nanoseconds of a non-NaT Datetime64; ValueError otherwise.
std::int64_t ewm_time_ns_step(const types::Scalar& value);
// Names of Float64 columns holding a whole value of magnitude >= 2**63.
bool column_holds_big_whole_float(const Column& column);
// take of the groupby classes: IndexError "indices are out-of-bounds".
std::uint64_t take_position_step(std::int64_t pos, std::uint64_t len);
// iloc positions: IndexError "iloc cannot enlarge its target object".
std::uint64_t iloc_position_step(std::int64_t pos, std::uint64_t len);
// Sorter arguments: ValueError "Sorter index out of range.".
std::uint64_t sorter_position_step(std::int64_t pos, std::uint64_t len);
// Gathers by engine positions (in range by construction; checked as a panic).
std::vector<types::IndexLabel> gather_labels(std::span<const types::IndexLabel> labels,
                                             std::span<const std::uint64_t> positions);
std::vector<types::Scalar> gather_scalars(std::span<const types::Scalar> values,
                                          std::span<const std::uint64_t> positions);
// Values for a mapping of labels: the stored value when the label is a key (label_eq),
// Null(NaN) otherwise.
std::vector<types::Scalar> map_labels_to_values(std::span<const types::IndexLabel> labels,
                                                std::span<const types::IndexLabel> keys,
                                                std::span<const types::Scalar> values);
// MultiIndex keys: every level's labels at the positions (engine positions, checked).
std::vector<index::LabelVec> multiindex_levels_at(const index::MultiIndex& mi, std::span<const std::uint64_t> positions);
// concat: a frame's column axis as level arrays with their names: one level of the column
// labels named by the axis name, or the levels of its column MultiIndex.
struct ColumnLevels {
  index::Levels levels;
  index::LevelNames names;
};
ColumnLevels frame_column_levels(const frame::DataFrame& frame);
// Label texts padded on the right to the common width (in characters).
std::vector<std::string> pad_label_texts(std::span<const std::string> texts);
// Stable orders of positions.
std::vector<std::uint64_t> order_by_u64_keys(std::span<const std::uint64_t> keys);
std::vector<std::uint64_t> order_by_labels(std::span<const types::IndexLabel> labels, bool forward);
// (label, position) pairs: label_cmp_forward, ties by position; with `unlabelled_first`
// entries without a label come before every labelled one.
std::vector<std::uint64_t> order_label_position_pairs(std::span<const std::optional<types::IndexLabel>> labels,
                                                      bool unlabelled_first);

// ---- element rules of collected sequences ----

std::vector<std::uint64_t> completed_row_positions(std::uint64_t rows, std::span<const Column* const> columns);
std::vector<std::uint64_t> true_positions(std::span<const std::uint8_t> mask);
std::vector<std::string> merge_visible_names(std::span<const std::string> names);
// One name per header row for column j ("Unnamed: {j}_level_{i}" for an empty cell);
// headers[i][j] is the cell text of row i.
std::vector<std::string> header_level_names(std::uint64_t j,
                                            std::span<const std::vector<std::optional<std::string>>> headers);
std::vector<types::Scalar> multiindex_level_scalars(std::span<const std::vector<types::IndexLabel>> rows,
                                                    std::size_t level);
types::Scalar label_to_scalar(const types::IndexLabel& label);
types::IntervalClosed interval_closed_code(std::string_view side);
// Entry (r, col) of a row-major block of `ncols` columns; NaN as a missing value.
types::Scalar f64_row_scalar(std::span<const double> block, std::uint64_t ncols, std::uint64_t r, std::uint64_t col);
std::vector<double> scaled_differences(std::span<const std::int64_t> v, double h);
std::string datetime_text_at_resolution(std::optional<std::int64_t> ns, bool date_only, int k);
std::vector<std::string> label_texts(std::span<const types::IndexLabel> labels,
                                     std::span<const std::uint64_t> positions);
std::string json_datetime_value(std::int64_t ns, bool iso, int k, std::int64_t unit_divisor, bool trailing_z);
std::string json_timedelta_value(std::int64_t ns, bool iso, std::int64_t unit_divisor);
Column bool_bytes_column(std::vector<std::uint8_t> bytes);

// Error constructors with fixed messages (each raises).
[[noreturn]] void timedelta_overflow_error();
[[noreturn]] void timestamp_overflow_error();
[[noreturn]] void resample_offset_overflow_error();
[[noreturn]] void iloc_enlarge_error();
// offset_overflow_error ("offset overflow") is declared with the offset code in freq_args.h.

}  // namespace qv::py
