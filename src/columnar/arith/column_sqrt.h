// Square root of a column, with int64 values widened to float64 first.
//
// The result is always a Float64 column of the input's length; a row is missing
// exactly when its value is NaN (a missing, NaN or negative input). Float64 and Int64
// columns take typed passes, serial or split over workers by the QV_ELEMENTWISE_*
// settings; how an Int64 column is widened (one fused pass, a whole-column conversion
// then a float pass, or blocks of 8192) follows QV_INT64_WIDEN_TWO_PASS, read at every
// call. Other dtypes go through their Scalars.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/shared_buf.h"

namespace qv::columnar {

// The settings column_sqrt reads; column_sqrt_with takes them explicitly.
struct SqrtKnobs {
  bool write_once = false;         // QV_ELEMENTWISE_WRITE_ONCE
  std::uint64_t max_workers = 8;   // QV_ELEMENTWISE_MAX_WORKERS, 0 = no cap
  std::uint64_t par_min = 200000;  // QV_ELEMENTWISE_PAR_MIN
};
// The process-wide elementwise settings (read once per process).
SqrtKnobs sqrt_env_knobs();

// Throws TypesError::NonNumericValue (the first present value that is not an int64 or
// float64 number, by its debug text, with the column's dtype).
Column column_sqrt(const Column& column);
Column column_sqrt_with(const Column& column, const SqrtKnobs& knobs);

// A Float64 column over chunks (buffer windows) of `rows` values in all, every row
// valid; a known hint is kept as the all-finite flag. Chunk counts that do not add up
// to `rows`, or windows outside their buffers, are a panic.
Column column_from_f64_chunks(std::vector<F64SliceRecord> chunks, std::uint64_t rows, FiniteHint hint);
Column column_from_f64_chunks_unhinted(std::vector<F64SliceRecord> chunks, std::uint64_t rows);

// ---- square-root passes ----

// A pass's roots and its two flags: every input x >= 0 (a NaN input fails it) and every
// root finite.
struct SqrtOutput {
  std::vector<double> values;
  bool all_non_negative = true;
  bool all_finite = true;
};
// The same with a bitmap: bit i set when root i is not NaN (with validity passes the
// first flag means every bit is set).
struct SqrtOutputWithValidity {
  std::vector<double> values;
  std::vector<std::uint64_t> words;
  bool all_valid = true;
  bool all_finite = true;
};

// Four-lane AVX2 kernels (portable loops with the same bits elsewhere): the roots with
// both flags, 16 values a round, then 4, then 1; and the roots into a new shared buffer.
SqrtOutput sqrt_f64_flagged_collect(std::span<const double> values);
SharedBuf<double> sqrt_f64_arc(std::span<const double> values);

// Zero-filled output, then the roots; split over min(worker count, max_workers) workers
// (all of them for max_workers 0) when the length reaches par_min. A known hint is
// passed through as the all-finite flag.
SqrtOutput sqrt_f64_values(std::span<const double> values, std::uint64_t max_workers, std::uint64_t par_min,
                           FiniteHint hint);
// Serial; the output is reserved and appended to 64 values at a time, so every element
// is written once.
SqrtOutput sqrt_f64_values_write_once(std::span<const double> values, FiniteHint hint);
// Zero-filled output and bitmap; split as sqrt_f64_values in chunks of whole 64-row words.
SqrtOutputWithValidity sqrt_f64_values_with_validity(std::span<const double> values, std::uint64_t max_workers,
                                                     std::uint64_t par_min);
// One chunk, appended 64 values at a time; writes the chunk's words into `words`
// (at least ceil(len / 64) of them). The returned words member is empty.
SqrtOutputWithValidity sqrt_f64_chunk_write_once_with_validity(std::span<const double> values,
                                                               std::span<std::uint64_t> words);

}  // namespace qv::columnar
