// Python values to engine scalars, the calendar conversions they share, and the value
// predicates asked before a conversion.
//
// Every function here runs with the interpreter lock held. Errors are raised as Python
// exceptions (nb::python_error); probes that fail on the way are cleared and skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "python/module/objects.h"
#include "types/scalar.h"

namespace qv::py {

// How many item() unwrappings a conversion follows: an item() answering itself must not loop.
inline constexpr int kMaxItemRounds = 16;

namespace nb = nanobind;

// One Python value as an engine scalar; TypeError "Cannot convert {} to Scalar" for what
// fits no kind. Never produces an Object scalar.
types::Scalar py_to_engine_scalar(nb::handle obj);
inline types::Scalar py_to_scalar(nb::handle obj) { return py_to_engine_scalar(obj); }

// py_to_engine_scalar without the final TypeError: none (no error set) when no kind fits.
// Errors of the steps that report them (text encoding, datetimes out of range, numpy
// astype) are still raised.
std::optional<types::Scalar> py_to_engine_scalar_or_none(nb::handle obj);

// The cell value of an object column: a list becomes an Object List of its converted items
// (ValueError for a list that holds itself or nests more than 128 deep), bytes an Object
// Bytes, an ndarray and anything py_to_engine_scalar refuses an Object Host.
types::Scalar py_to_cell_value(nb::handle obj);
// The items of any iterable as plain engine scalars (py_to_engine_scalar each, so a nested
// list is refused), in order; the first error passes up. Reads at most `max_items` items, so
// a caller checking a length can stop an endless iterator one item past it.
std::vector<types::Scalar> py_iter_to_scalars(nb::handle iterable,
                                              std::size_t max_items = static_cast<std::size_t>(-1));

// Nanoseconds since the epoch of a datetime.datetime (UTC when it carries an offset);
// OutOfBoundsDatetime / OutOfBoundsTimedelta on overflow, the error of utcoffset() as is.
std::int64_t datetime_to_epoch_ns(nb::handle dt);
// Nanoseconds of a datetime.timedelta; OutOfBoundsTimedelta on overflow.
std::int64_t py_timedelta_to_ns(nb::handle td);
// A numpy datetime64 / timedelta64 scalar in nanoseconds; none for NaT. `unit` is
// "datetime64[ns]" or "timedelta64[ns]". Values past the nanosecond range raise
// OutOfBoundsDatetime / OutOfBoundsTimedelta.
std::optional<std::int64_t> numpy_datetime_like_to_ns(nb::handle obj, const char* unit);
// The Interval scalar payload of an Interval object's fields.
types::IntervalValue interval_to_scalar(const PyInterval& iv);
// Raise the two overflow errors: "Out of bounds nanosecond timestamp: Y-MM-DD HH:MM:SS" and
// "Cannot cast {} to unit='ns' without overflow.".
[[noreturn]] void raise_timestamp_out_of_bounds(nb::handle dt);
[[noreturn]] void raise_timedelta_out_of_bounds(nb::handle td);

// Element step of a weight sequence: reads the next item of `iterator`. Returns false at the
// end; otherwise sets `weight` (absent for missing or non-numeric values) and returns true.
bool py_item_to_weight(nb::handle iterator, std::optional<double>& weight);
// Every weight of an iterable, in order.
std::vector<std::optional<double>> py_weights(nb::handle iterable);

// Plain dates held as Python objects in object values become Datetime64 (through the
// module's Timestamp); every other scalar is kept (objects shared).
// A naive datetime as its wall clock, a plain date as its midnight (OutOfBoundsDatetime past
// the range); none for anything else.
std::optional<types::Scalar> naive_datetime_or_date_scalar(nb::handle h);
std::vector<types::Scalar> object_dates_to_datetimes(std::span<const types::Scalar> values);

// str(type(obj).__name__); the error of reading it is raised.
std::string py_type_name(nb::handle obj);

// ---- probes: a failed probe clears the Python error and answers none ----

// str(type(obj).__name__).
std::optional<std::string> try_type_name(nb::handle obj);
// type(obj).__module__ as a text.
std::optional<std::string> try_type_module(nb::handle obj);
// obj.<name> as a signed 64-bit integer (through __index__).
std::optional<std::int64_t> try_int64_attr(nb::handle obj, const char* name);
// A bool, or a numpy bool_ scalar, through its truth slot.
std::optional<bool> try_numpy_bool(nb::handle obj);
// operator.index(obj) as a signed 64-bit integer.
std::optional<std::int64_t> try_index_int64(nb::handle obj);
// float(obj) through __float__ (or __index__).
std::optional<double> try_float(nb::handle obj);
// The UTF-8 text of a str (subclasses included).
std::optional<std::string> try_utf8(nb::handle obj);
// obj.item(); an invalid object when there is no such attribute or the call fails.
nb::object try_call_item(nb::handle obj);
// f(value) under a shared borrow when obj is a T whose borrow is granted; else none.
template <class T, class F>
auto try_read_shared(nb::handle obj, F&& f) -> std::optional<decltype(f(std::declval<const T&>()))> {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return std::nullopt;
  SharedRef<T> ref(*v);
  return f(*ref);
}

// ---- value predicates ----

// None, NA, NaT, NaT-valued module scalars, numpy NaT, and anything whose __float__ is NaN.
bool py_scalar_is_missing(nb::handle obj);
// A non-empty list whose every element is a Series that can be borrowed. Never raises.
bool is_list_of_series(nb::handle obj);
// A Series, or anything (but a str) with ndim == 1. Never raises.
bool is_one_dimensional(nb::handle obj);
// Integers mixed with missing values become floats; all-missing lists with a NaN become
// canonical NaN floats; anything else is returned unchanged.
std::vector<types::Scalar> normalize_missing_scalars(std::vector<types::Scalar> values);

}  // namespace qv::py
