// NaN-skipping moments accumulator: the one numeric engine behind mean, var, std,
// sem, skew and kurt of a run of numbers.
//
// Every sum uses one fixed pairwise tree over positions, so a statistic of the same
// values in the same positions has the same bits whichever caller asks. A Moments
// borrows its values and validity words; it must not outlive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace qv::types {

enum class NumericSourceKind : std::uint8_t {
  F64Slice = 0,
  I64Slice = 1,
  F64Chunks = 2,
  I64Chunks = 3,
};

// The values a Moments reads. Chunked sources are the concatenation of their chunks;
// integers are read as the nearest f64.
struct NumericSource {
  NumericSourceKind kind = NumericSourceKind::F64Slice;
  union {
    const double* f64;
    const std::int64_t* i64;
    const std::span<const double>* f64_chunks;
    const std::span<const std::int64_t>* i64_chunks;
  } data{nullptr};
  // Values for the slice kinds, chunks for the chunk kinds.
  std::uint64_t length = 0;

  static NumericSource f64_slice(std::span<const double> values);
  static NumericSource i64_slice(std::span<const std::int64_t> values);
  static NumericSource f64_chunks(std::span<const std::span<const double>> chunks);
  static NumericSource i64_chunks(std::span<const std::span<const std::int64_t>> chunks);

  bool is_integer() const {
    return kind == NumericSourceKind::I64Slice || kind == NumericSourceKind::I64Chunks;
  }
};

// Number of positions of a source (the sum of the chunk lengths for chunk kinds).
std::uint64_t numeric_source_len(const NumericSource& source);

// Reads a source window by window; remembers the chunk of the last read so that
// reads in position order do not rescan the chunk list.
struct SourceCursor {
  NumericSource source;
  std::size_t chunk = 0;
  std::uint64_t chunk_start = 0;
};

// Copies positions [start, start + dst.size()) into dst; panics past the end.
void source_cursor_read(SourceCursor& cursor, std::uint64_t start, std::span<double> dst);

struct Moments {
  // Present once dense accumulation of an f64 source has summed the values.
  std::optional<double> cached_sum;
  NumericSource source;
  // Bit i % 64 of word i / 64 set = position i valid; null when every position is.
  const std::uint64_t* validity = nullptr;
  std::size_t validity_words = 0;
  std::uint64_t len = 0;
  // Values that take part.
  std::uint64_t count = 0;
  // NaN values are skipped.
  bool has_nan = false;
  // Sums for the mean and the variance are formed run by run over valid runs.
  bool masked = false;
};

// The fixed pairwise sum of terms in order (empty: 0.0).
double pairwise_sum(std::span<const double> terms);

// `validity` null means every position is valid; NaNs at valid positions are not
// skipped (callers mark them invalid). `masked` is set for the nullable dtypes.
Moments moments_accumulate(NumericSource source, const std::uint64_t* validity,
                           std::size_t word_count, bool masked);
// No validity; f64 sources count and sum their non-NaN values in one pass.
Moments moments_accumulate_dense(NumericSource source);

double moments_sum(const Moments& m, bool blocked);
double moments_plain_sum(const Moments& m);
double moments_mean(const Moments& m);
double moments_var(const Moments& m, std::uint64_t ddof);
double moments_std(const Moments& m, std::uint64_t ddof);
// (standard error, sqrt(count)).
std::pair<double, double> moments_sem(const Moments& m, std::uint64_t ddof);
// (sum of squared deviations, sum of third or, with `fourth`, fourth powers).
std::pair<double, double> moments_central_sums(const Moments& m, bool fourth);
double moments_skew(const Moments& m);
double moments_kurt(const Moments& m);

}  // namespace qv::types
