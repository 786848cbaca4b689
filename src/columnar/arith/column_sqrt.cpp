#include "columnar/arith/column_sqrt.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "columnar/arith/arith_internal.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/element_services.h"
#include "columnar/arith/elementwise_exec.h"
#include "columnar/parallel/env_knobs.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;
using arith_detail::fail_non_numeric;
using arith_detail::kNaN;
using arith_detail::nan_coded_buffer;

namespace {

constexpr std::uint64_t kWidenBlock = 8192;
constexpr std::uint64_t kNoSplit = std::numeric_limits<std::uint64_t>::max();

// Flag bits a worker returns; the fan-out ORs them, which ANDs the flags.
constexpr std::uint32_t kNotNonNegative = 1, kNotFinite = 2;

std::uint32_t bits_of(SqrtFlags f) {
  return (f.all_non_negative ? 0 : kNotNonNegative) | (f.all_finite ? 0 : kNotFinite);
}

FiniteHint hint_of(bool all_finite) { return all_finite ? FiniteHint::Finite : FiniteHint::NotFinite; }

std::uint64_t round_up_words(std::uint64_t rows) { return std::max<std::uint64_t>(word_count_for(rows) * 64, 64); }

// Rows per worker of a knob-driven pass, or 0 for one serial pass. Bitmap passes cut
// whole 64-row words so that no two workers share a word.
std::uint64_t knob_chunk(std::uint64_t n, std::uint64_t max_workers, std::uint64_t par_min, bool whole_words) {
  const std::uint64_t hw = worker_pool_size();  // 1 in serial mode
  const std::uint64_t workers = max_workers == 0 ? hw : std::min(hw, max_workers);
  if (n < par_min || workers < 2) return 0;
  const std::uint64_t chunk = std::max<std::uint64_t>(ceil_div(n, workers), 1);
  return whole_words ? round_up_words(chunk) : chunk;
}

// The masked pass ignores the knobs: the fixed gate, chunks of whole words.
std::uint64_t fixed_word_chunk(std::uint64_t n) {
  const std::uint64_t hw = worker_pool_size();
  if (hw < 2 || n < kElementwiseParMin) return 0;
  return round_up_words(ceil_div(n, std::min(hw, kElementwiseMaxWorkers)));
}

// Roots of x into out (same length), serially or split by the knobs.
template <class T>
SqrtFlags sqrt_dense_into(std::span<double> out, std::span<const T> x, std::uint64_t max_workers,
                          std::uint64_t par_min, FiniteHint hint) {
  const std::uint64_t chunk = knob_chunk(x.size(), max_workers, par_min, false);
  if (chunk == 0) return sqrt_dense_worker(out, 0, x, hint);
  const std::uint32_t bits = elementwise_fanout_ranges(x.size(), chunk, [&](std::uint64_t s, std::uint64_t e) {
    return bits_of(sqrt_dense_worker(out.subspan(s, e - s), s, x, hint));
  });
  return {(bits & kNotNonNegative) == 0, (bits & kNotFinite) == 0};
}

template <class T>
SqrtOutput sqrt_dense_values(std::span<const T> x, std::uint64_t max_workers, std::uint64_t par_min,
                             FiniteHint hint) {
  SqrtOutput r;
  r.values = dot::zeroed_f64_vector(x.size());
  const SqrtFlags f = sqrt_dense_into(std::span<double>(r.values), x, max_workers, par_min, hint);
  r.all_non_negative = f.all_non_negative;
  r.all_finite = f.all_finite;
  return r;
}

// A Float64 column over the roots as its float buffer; its missing rows are exactly its
// NaN rows.
Column f64_backing_column(std::vector<double> values, ValidityMask mask, FiniteHint hint) {
  return Column(DType(DTypeKind::Float64), f64_buffer_storage(share_vec(std::move(values)), hint), std::move(mask));
}

// All non-negative: the roots as they are, every row valid. Otherwise one scan for a
// non-finite value, then for a NaN, and the NaN rows become missing.
Column dense_result(SqrtOutput out) {
  if (!out.all_non_negative) return column_from_f64_vec(std::move(out.values));
  const std::uint64_t n = out.values.size();
  return f64_backing_column(std::move(out.values), validity_new_all_valid(n), hint_of(out.all_finite));
}

Column validity_result(SqrtOutputWithValidity out) {
  const std::uint64_t n = out.values.size();
  ValidityMask mask = out.all_valid ? validity_new_all_valid(n) : validity_from_words(std::move(out.words), n);
  return f64_backing_column(std::move(out.values), std::move(mask), hint_of(out.all_finite));
}

// ---- Int64 without missing rows ----

enum class WidenMode : std::uint8_t { TwoPass, Block, OnePass };

WidenMode widen_mode(std::uint64_t n, const SqrtKnobs& knobs) {
  // Read at every call, so a change of the environment shows on the next one.
  const auto raw = read_env_utf8("QV_INT64_WIDEN_TWO_PASS");
  if (!raw || raw->empty())
    return knobs.max_workers < 2 || n < knobs.par_min ? WidenMode::Block : WidenMode::OnePass;
  if (*raw == "1") return WidenMode::TwoPass;
  if (*raw == "block") return WidenMode::Block;
  return WidenMode::OnePass;
}

Column int64_dense_sqrt(std::span<const std::int64_t> x, const SqrtKnobs& knobs) {
  const std::uint64_t n = x.size();
  switch (widen_mode(n, knobs)) {
    case WidenMode::TwoPass: {
      std::vector<double> widened = dot::zeroed_f64_vector(n);
      for (std::uint64_t i = 0; i < n; ++i) widened[i] = static_cast<double>(x[i]);
      return dense_result(sqrt_f64_values(widened, knobs.max_workers, knobs.par_min, FiniteHint::Finite));
    }
    case WidenMode::Block: {
      SqrtOutput out;
      out.values.reserve(n);
      std::vector<double> buffer(std::min(n, kWidenBlock));
      for (std::uint64_t start = 0; start < n; start += kWidenBlock) {
        const std::uint64_t len = std::min(kWidenBlock, n - start);
        for (std::uint64_t k = 0; k < len; ++k) buffer[k] = static_cast<double>(x[start + k]);
        out.values.resize(start + len);
        const SqrtFlags f = sqrt_dense_into(std::span<double>(out.values).subspan(start, len),
                                            std::span<const double>(buffer).first(len), knobs.max_workers,
                                            knobs.par_min, FiniteHint::Finite);
        out.all_non_negative &= f.all_non_negative;
        out.all_finite &= f.all_finite;
      }
      return dense_result(std::move(out));
    }
    case WidenMode::OnePass:
      break;
  }
  return dense_result(sqrt_dense_values(x, knobs.max_workers, knobs.par_min, FiniteHint::Finite));
}

// ---- the rest ----

// Write-once roots of a Float64 column without missing rows that holds a negative or
// NaN value: each worker appends its own chunk and writes its own bitmap words.
Column write_once_with_validity(std::span<const double> x, const SqrtKnobs& knobs) {
  const std::uint64_t n = x.size();
  std::vector<std::uint64_t> words(word_count_for(n), 0);
  const std::span<std::uint64_t> all_words(words);
  const std::uint64_t chunk = knob_chunk(n, knobs.max_workers, knobs.par_min, true);
  SqrtOutputWithValidity out;
  if (chunk == 0) {
    out = sqrt_f64_chunk_write_once_with_validity(x, all_words);
  } else {
    std::vector<SqrtOutputWithValidity> slots(ceil_div(n, chunk));
    elementwise_fanout_ranges(n, chunk, [&](std::uint64_t s, std::uint64_t e) -> std::uint32_t {
      slots[s / chunk] =
          sqrt_f64_chunk_write_once_with_validity(x.subspan(s, e - s), all_words.subspan(s / 64, word_count_for(e - s)));
      return 0;
    });
    out.values.reserve(n);
    for (const SqrtOutputWithValidity& slot : slots) {
      out.values.insert(out.values.end(), slot.values.begin(), slot.values.end());
      out.all_valid &= slot.all_valid;
      out.all_finite &= slot.all_finite;
    }
  }
  out.words = std::move(words);
  return validity_result(std::move(out));
}

// One pass over values with a separate mask: a missing row gives NaN and stays missing.
template <class T>
Column masked_sqrt(std::span<const T> x, const ValidityMask& mask) {
  const std::uint64_t n = x.size();
  SqrtOutputWithValidity out;
  out.values = dot::zeroed_f64_vector(n);
  out.words.assign(word_count_for(n), 0);
  const std::span<double> values(out.values);
  const std::span<std::uint64_t> words(out.words);
  const std::uint64_t chunk = fixed_word_chunk(n);
  std::uint32_t bits;
  if (chunk == 0) {
    bits = bits_of(sqrt_masked_worker(values, words, 0, x, mask));
  } else {
    bits = elementwise_fanout_ranges(n, chunk, [&](std::uint64_t s, std::uint64_t e) {
      return bits_of(sqrt_masked_worker(values.subspan(s, e - s), words.subspan(s / 64, word_count_for(e - s)), s, x, mask));
    });
  }
  out.all_valid = (bits & kNotNonNegative) == 0;
  out.all_finite = (bits & kNotFinite) == 0;
  return validity_result(std::move(out));
}

bool is_nat(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Timedelta64: return v.as_timedelta_ns() == types::kNaT;
    case ScalarTag::Datetime64: return v.as_datetime_ns() == types::kNaT;
    case ScalarTag::Period: return v.as_period().ordinal == types::kNaT;
    default: return false;
  }
}

Column sqrt_scalars(const Column& column) {
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null: out.push_back(Scalar::float64(kNaN)); break;
      case ScalarTag::Float64: out.push_back(Scalar::float64(std::sqrt(v.as_f64()))); break;
      case ScalarTag::Int64: out.push_back(Scalar::float64(std::sqrt(static_cast<double>(v.as_int64())))); break;
      default:
        if (!is_nat(v)) fail_non_numeric(v, column);
        out.push_back(Scalar::float64(kNaN));
        break;
    }
  }
  return column_new(DType(DTypeKind::Float64), std::move(out));
}

// ---- AVX2 bodies ----

struct LaneFlags {
  __m256d non_negative;
  __m256d finite;
};

__attribute__((target("avx2"), always_inline)) inline void sqrt4(const double* x, double* out, LaneFlags& f) {
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m256d a = _mm256_loadu_pd(x);
  const __m256d r = _mm256_sqrt_pd(a);
  _mm256_storeu_pd(out, r);
  // x >= 0 is false for NaN and true for -0.0; |r| < inf is false for NaN and inf.
  f.non_negative = _mm256_and_pd(f.non_negative, _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GE_OQ));
  f.finite = _mm256_and_pd(f.finite, _mm256_cmp_pd(_mm256_and_pd(r, abs_mask), inf, _CMP_LT_OQ));
}

__attribute__((target("avx2"))) SqrtFlags sqrt_flagged_avx2(const double* x, double* out, std::uint64_t n) {
  const __m256d ones = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  LaneFlags f{ones, ones};
  std::uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    sqrt4(x + i, out + i, f);
    sqrt4(x + i + 4, out + i + 4, f);
    sqrt4(x + i + 8, out + i + 8, f);
    sqrt4(x + i + 12, out + i + 12, f);
  }
  for (; i + 4 <= n; i += 4) sqrt4(x + i, out + i, f);
  bool non_negative = _mm256_movemask_pd(f.non_negative) == 0xF;
  bool finite = _mm256_movemask_pd(f.finite) == 0xF;
  for (; i < n; ++i) {
    const double r = std::sqrt(x[i]);
    out[i] = r;
    non_negative &= x[i] >= 0;
    finite &= std::isfinite(r);
  }
  return {non_negative, finite};
}

__attribute__((target("avx2"))) void sqrt_plain_avx2(const double* x, double* out, std::uint64_t n) {
  std::uint64_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _mm256_sqrt_pd(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) out[i] = std::sqrt(x[i]);
}

}  // namespace

// ---- entry points ----

SqrtKnobs sqrt_env_knobs() {
  const ElementwiseKnobs& k = elementwise_env_knobs();
  return SqrtKnobs{read_write_once_env(), k.max_workers, k.par_min};
}

Column column_sqrt(const Column& column) { return column_sqrt_with(column, sqrt_env_knobs()); }

Column column_sqrt_with(const Column& column, const SqrtKnobs& knobs) {
  const auto f64 = column_f64_slice(column);
  const F64Buffer* coded = nan_coded_buffer(column);

  if (!knobs.write_once && dot::avx2_enabled()) {
    if (f64) {
      SqrtOutput r = sqrt_f64_flagged_collect(*f64);
      if (r.all_non_negative) return dense_result(std::move(r));
    }
    if (coded) {
      SharedBuf<double> roots = sqrt_f64_arc(*coded->data);
      ValidityMask mask = validity_from_f64_not_nan(*roots);
      // A missing row holds NaN, so the roots are known not all finite.
      const FiniteHint hint = validity_all_valid(mask) ? FiniteHint::Unknown : FiniteHint::NotFinite;
      return Column(DType(DTypeKind::Float64), f64_buffer_storage(std::move(roots), hint), std::move(mask));
    }
  }

  if (f64) {
    const FiniteHint hint = column_finite_hint(column);
    if (!knobs.write_once) return dense_result(sqrt_f64_values(*f64, knobs.max_workers, kNoSplit, hint));
    SqrtOutput r = sqrt_f64_values_write_once(*f64, hint);
    if (r.all_non_negative) {
      const std::uint64_t n = r.values.size();
      std::vector<F64SliceRecord> chunks;
      chunks.push_back(F64SliceRecord{share_vec(std::move(r.values)), 0, n});
      return column_from_f64_chunks(std::move(chunks), n, hint_of(r.all_finite));
    }
    return write_once_with_validity(*f64, knobs);
  }

  if (const auto i64 = column_i64_slice(column)) return int64_dense_sqrt(*i64, knobs);

  if (coded) return validity_result(sqrt_f64_values_with_validity(*coded->data, knobs.max_workers, knobs.par_min));
  if (const auto fv = column_f64_with_validity(column)) return masked_sqrt(fv->values, *fv->validity);
  if (const auto iv = column_i64_with_validity(column)) return masked_sqrt(iv->values, *iv->validity);
  return sqrt_scalars(column);
}

Column column_from_f64_chunks(std::vector<F64SliceRecord> chunks, std::uint64_t rows, FiniteHint hint) {
  Column column = column_from_f64_chunks(std::move(chunks), rows);
  if (hint != FiniteHint::Unknown) {
    // The backing was built just now and is seen by nobody else yet.
    const auto* b = column.storage().get_if<ConcatF64Slices>();
    QV_CHECK(b != nullptr, "a chunk column holds concatenated float slices");
    b->finite.set(hint == FiniteHint::Finite);
  }
  return column;
}

Column column_from_f64_chunks_unhinted(std::vector<F64SliceRecord> chunks, std::uint64_t rows) {
  return column_from_f64_chunks(std::move(chunks), rows);
}

// ---- passes ----

SqrtOutput sqrt_f64_flagged_collect(std::span<const double> values) {
  SqrtOutput r;
  r.values = dot::zeroed_f64_vector(values.size());
  SqrtFlags f;
  if (dot::avx2_enabled()) {
    f = sqrt_flagged_avx2(values.data(), r.values.data(), values.size());
  } else {
    f = sqrt_dense_worker(std::span<double>(r.values), 0, values, FiniteHint::Unknown);
  }
  r.all_non_negative = f.all_non_negative;
  r.all_finite = f.all_finite;
  return r;
}

SharedBuf<double> sqrt_f64_arc(std::span<const double> values) {
  std::vector<double> out = dot::zeroed_f64_vector(values.size());
  if (dot::avx2_enabled()) {
    sqrt_plain_avx2(values.data(), out.data(), values.size());
  } else {
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = std::sqrt(values[i]);
  }
  return share_vec(std::move(out));
}

SqrtOutput sqrt_f64_values(std::span<const double> values, std::uint64_t max_workers, std::uint64_t par_min,
                           FiniteHint hint) {
  return sqrt_dense_values(values, max_workers, par_min, hint);
}

SqrtOutput sqrt_f64_values_write_once(std::span<const double> values, FiniteHint hint) {
  const std::uint64_t n = values.size();
  SqrtOutput r;
  r.values.reserve(n);
  double block[64];
  bool non_negative = true, finite = true;
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t count = std::min<std::uint64_t>(64, n - base);
    for (std::uint64_t j = 0; j < count; ++j) {
      const double x = values[base + j];
      const double root = std::sqrt(x);
      block[j] = root;
      non_negative &= x >= 0;
      finite &= std::isfinite(root);
    }
    r.values.insert(r.values.end(), block, block + count);
  }
  r.all_non_negative = non_negative;
  r.all_finite = hint == FiniteHint::Unknown ? finite : hint == FiniteHint::Finite;
  return r;
}

SqrtOutputWithValidity sqrt_f64_values_with_validity(std::span<const double> values, std::uint64_t max_workers,
                                                     std::uint64_t par_min) {
  const std::uint64_t n = values.size();
  SqrtOutputWithValidity out;
  out.values = dot::zeroed_f64_vector(n);
  out.words.assign(word_count_for(n), 0);
  const std::span<double> roots(out.values);
  const std::span<std::uint64_t> words(out.words);
  const std::uint64_t chunk = knob_chunk(n, max_workers, par_min, true);
  std::uint32_t bits;
  if (chunk == 0) {
    bits = bits_of(sqrt_validity_worker(roots, words, 0, values));
  } else {
    bits = elementwise_fanout_ranges(n, chunk, [&](std::uint64_t s, std::uint64_t e) {
      return bits_of(sqrt_validity_worker(roots.subspan(s, e - s), words.subspan(s / 64, word_count_for(e - s)), s, values));
    });
  }
  out.all_valid = (bits & kNotNonNegative) == 0;
  out.all_finite = (bits & kNotFinite) == 0;
  return out;
}

SqrtOutputWithValidity sqrt_f64_chunk_write_once_with_validity(std::span<const double> values,
                                                               std::span<std::uint64_t> words) {
  const std::uint64_t n = values.size();
  QV_CHECK(words.size() >= word_count_for(n), "square-root chunk has a bitmap word per 64 rows");
  SqrtOutputWithValidity r;
  r.values.reserve(n);
  double block[64];
  bool all_valid = true, finite = true;
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t count = std::min<std::uint64_t>(64, n - base);
    std::uint64_t word = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
      const double root = std::sqrt(values[base + j]);
      block[j] = root;
      word |= static_cast<std::uint64_t>(root == root) << j;
      finite &= std::isfinite(root);
    }
    words[base >> 6] = word;
    all_valid &= word == low_bits_mask(count);
    r.values.insert(r.values.end(), block, block + count);
  }
  r.all_valid = all_valid;
  r.all_finite = finite;
  return r;
}

}  // namespace qv::columnar
