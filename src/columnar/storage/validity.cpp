#include "columnar/storage/validity.h"

#include <bit>
#include <cmath>

#include "columnar/storage/column_caches.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

constexpr const char* kWordPastEnd = "validity word index in bounds";

std::shared_ptr<WordVec> fresh_empty_words() { return std::make_shared<WordVec>(); }

// Every row valid: exact word count, full words all ones, clean exact last word.
bool words_say_all_valid(const WordVec& words, std::uint64_t len) {
  if (len == 0) return words.empty();
  if (words.size() != word_count_for(len)) return false;
  const std::uint64_t full = len >> 6;
  for (std::uint64_t i = 0; i < full; ++i)
    if (words[i] != ~0ULL) return false;
  const std::uint64_t tail = len & 63;
  return tail == 0 || words[full] == low_bits_mask(tail);
}

WordVec all_ones_words(std::uint64_t len) {
  WordVec w(word_count_for(len), ~0ULL);
  if ((len & 63) != 0) w.back() = low_bits_mask(len & 63);
  return w;
}

inline bool bit_at(const WordVec& words, std::uint64_t row) {
  const std::uint64_t wi = row >> 6;
  QV_CHECK(wi < words.size(), kWordPastEnd);
  return (words[wi] >> (row & 63)) & 1ULL;
}

std::uint64_t reverse_bits(std::uint64_t x) {
  x = __builtin_bswap64(x);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
  return x;
}

}  // namespace

ValidityMask::ValidityMask() : words_(shared_empty_vector()), null_runs_(nullptr), len_(0) {}

bool runs_contain(const NullRunList& runs, std::uint64_t row) {
  std::size_t lo = 0, hi = runs.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (row < runs[mid].start) {
      hi = mid;
    } else if (row - runs[mid].start < runs[mid].length) {
      return true;
    } else {
      lo = mid + 1;
    }
  }
  return false;
}

ValidityMask validity_new_all_valid(std::uint64_t len) { return ValidityMask(shared_empty_vector(), nullptr, len); }

ValidityMask validity_new_all_invalid(std::uint64_t len) {
  return ValidityMask::owning(std::make_shared<WordVec>(word_count_for(len), 0ULL), len);
}

ValidityMask validity_from_words(WordVec words, std::uint64_t len) {
  if (words_say_all_valid(words, len)) return validity_new_all_valid(len);
  return ValidityMask::owning(std::make_shared<WordVec>(std::move(words)), len);
}

ValidityMask validity_from_scalars(std::span<const types::Scalar> scalars) {
  const std::uint64_t n = scalars.size();
  WordVec words(word_count_for(n), 0ULL);
  bool any_missing = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (scalars[i].is_missing()) {
      any_missing = true;
    } else {
      words[i >> 6] |= 1ULL << (i & 63);
    }
  }
  if (!any_missing) return validity_new_all_valid(n);
  return ValidityMask::owning(std::make_shared<WordVec>(std::move(words)), n);
}

ValidityMask validity_from_f64_not_nan(std::span<const double> values) {
  const std::uint64_t n = values.size();
  if (n == 0) return validity_new_all_valid(0);
  WordVec words(word_count_for(n), 0ULL);
  const std::uint64_t full = n >> 6;
  for (std::uint64_t w = 0; w < full; ++w) {
    const double* p = values.data() + (w << 6);
    std::uint64_t bits = 0;
    for (int b = 0; b < 64; ++b) bits |= static_cast<std::uint64_t>(p[b] == p[b]) << b;
    words[w] = bits;
  }
  if (const std::uint64_t tail = n & 63) {
    const double* p = values.data() + (full << 6);
    std::uint64_t bits = 0;
    for (std::uint64_t b = 0; b < tail; ++b) bits |= static_cast<std::uint64_t>(p[b] == p[b]) << b;
    words[full] = bits;
  }
  return validity_from_words(std::move(words), n);
}

ValidityMask validity_with_runs(std::shared_ptr<const NullRunList> runs, std::uint64_t len) {
  if (!runs || runs->empty()) return validity_new_all_valid(len);
  return ValidityMask(fresh_empty_words(), std::move(runs), len);
}

bool validity_is_valid(const ValidityMask& mask, std::uint64_t row) {
  if (row >= mask.len()) return false;
  if (mask.has_runs()) return !runs_contain(*mask.null_runs(), row);
  if (mask.words().empty()) return true;
  return bit_at(mask.words(), row);
}

bool validity_all_valid(const ValidityMask& mask) {
  if (mask.has_runs()) return false;
  if (mask.words().empty()) return true;
  return words_say_all_valid(mask.words(), mask.len());
}

std::uint64_t validity_count_valid(const ValidityMask& mask) {
  const std::uint64_t len = mask.len();
  if (len == 0) return 0;
  if (mask.has_runs()) {
    std::uint64_t missing = 0;
    for (const NullRun& r : *mask.null_runs()) missing += r.length;
    return missing >= len ? 0 : len - missing;
  }
  const WordVec& words = mask.words();
  if (words.empty()) return len;
  const std::uint64_t full = len >> 6;
  QV_CHECK(words.size() >= full, kWordPastEnd);
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < full; ++i) count += std::popcount(words[i]);
  if ((len & 63) != 0 && full < words.size()) count += std::popcount(words[full] & low_bits_mask(len & 63));
  return count;
}

std::uint64_t validity_count_invalid(const ValidityMask& mask) {
  const std::uint64_t valid = validity_count_valid(mask);
  return valid >= mask.len() ? 0 : mask.len() - valid;
}

WordVec validity_to_bitmap(const ValidityMask& mask) {
  const std::uint64_t len = mask.len();
  if (mask.has_runs() && len > 0) {
    WordVec w = all_ones_words(len);
    for (const NullRun& r : *mask.null_runs()) {
      for (std::uint64_t k = 0; k < r.length; ++k) {
        const std::uint64_t row = r.start + k;
        QV_CHECK((row >> 6) < w.size(), kWordPastEnd);
        w[row >> 6] &= ~(1ULL << (row & 63));
      }
    }
    return w;
  }
  if (!mask.has_runs() && mask.words().empty() && len > 0) return all_ones_words(len);
  return mask.words();
}

WordVec& validity_words_make_mut(ValidityMask& mask) {
  // The owner writes in place; anyone else makes private words first. A reference
  // count of one would not do: another thread may have just dropped its copy after
  // reading, and nothing would order those reads before this write.
  if (!mask.owns_words_.load(std::memory_order_relaxed)) {
    mask.words_ = std::make_shared<WordVec>(*mask.words_);
    mask.owns_words_.store(true, std::memory_order_relaxed);
  }
  return *mask.words_;
}

void validity_materialize_words(ValidityMask& mask) {
  const bool act = mask.len_ > 0 ? (mask.has_runs() || mask.words_->empty()) : mask.has_runs();
  if (!act) return;
  mask.words_ = std::make_shared<WordVec>(validity_to_bitmap(mask));
  mask.owns_words_.store(true, std::memory_order_relaxed);
  mask.null_runs_.reset();
}

void validity_set(ValidityMask& mask, std::uint64_t row, bool valid) {
  if (row >= mask.len()) return;
  if (mask.is_all_valid_form()) {
    if (valid) return;
    validity_materialize_words(mask);
  } else if (mask.has_runs()) {
    validity_materialize_words(mask);
  }
  WordVec& words = validity_words_make_mut(mask);
  QV_CHECK((row >> 6) < words.size(), kWordPastEnd);
  if (valid)
    words[row >> 6] |= 1ULL << (row & 63);
  else
    words[row >> 6] &= ~(1ULL << (row & 63));
}

ValidityMask validity_slice(const ValidityMask& mask, std::uint64_t offset, std::uint64_t count) {
  const std::uint64_t len = mask.len();
  if (offset >= len) return ValidityMask(fresh_empty_words(), nullptr, 0);
  count = std::min(count, len - offset);
  if (mask.is_all_valid_form()) return validity_new_all_valid(count);
  if (mask.has_runs()) {
    ValidityMask out = validity_new_all_invalid(count);
    WordVec& w = validity_words_make_mut(out);
    const NullRunList& runs = *mask.null_runs();
    for (std::uint64_t k = 0; k < count; ++k)
      if (!runs_contain(runs, offset + k)) w[k >> 6] |= 1ULL << (k & 63);
    return out;
  }
  const WordVec& src = mask.words();
  const std::uint64_t s = offset & 63, b = offset >> 6;
  const std::uint64_t n_words = word_count_for(count);
  WordVec out(n_words, 0ULL);
  for (std::uint64_t i = 0; i < n_words; ++i) {
    QV_CHECK(b + i < src.size(), kWordPastEnd);
    std::uint64_t w = src[b + i] >> s;
    if (s != 0 && b + i + 1 < src.size()) w |= src[b + i + 1] << (64 - s);
    out[i] = w;
  }
  if ((count & 63) != 0) out.back() &= low_bits_mask(count & 63);
  return validity_from_words(std::move(out), count);
}

ValidityMask validity_take_strided(const ValidityMask& mask, std::uint64_t start, std::int64_t step,
                                   std::uint64_t count) {
  if (count == 0) return validity_new_all_valid(0);
  if (mask.is_all_valid_form() && mask.len() > 0) return validity_new_all_valid(count);
  if (step == 1) return validity_slice(mask, start, count);
  const std::uint64_t n_words = word_count_for(count);
  if (step == -1) {
    const std::uint64_t low = start - count + 1;  // wrapping, as the positions are
    WordVec src;
    if ((low & 63) == 0 && !mask.has_runs() && !mask.words().empty()) {
      const WordVec& w = mask.words();
      QV_CHECK((low >> 6) + n_words <= w.size(), kWordPastEnd);
      src.assign(w.begin() + static_cast<std::ptrdiff_t>(low >> 6),
                 w.begin() + static_cast<std::ptrdiff_t>((low >> 6) + n_words));
    } else {
      src = validity_to_bitmap(validity_slice(mask, low, count));
    }
    src.resize(n_words, 0ULL);
    // Output bit k is source bit count-1-k: reverse whole words, then shift out the padding.
    const std::uint64_t pad = n_words * 64 - count;
    WordVec out(n_words, 0ULL);
    for (std::uint64_t i = 0; i < n_words; ++i) {
      const std::uint64_t hi_word = reverse_bits(src[n_words - 1 - i]);
      const std::uint64_t lo_word = (n_words - 1 - i) >= 1 ? reverse_bits(src[n_words - 2 - i]) : 0ULL;
      out[i] = pad == 0 ? hi_word : ((hi_word >> pad) | (lo_word << (64 - pad)));
    }
    if ((count & 63) != 0) out.back() &= low_bits_mask(count & 63);
    return validity_from_words(std::move(out), count);
  }
  const WordVec src = validity_to_bitmap(mask);
  WordVec out(n_words, 0ULL);
  std::uint64_t pos = start;
  for (std::uint64_t i = 0; i < count; ++i, pos += static_cast<std::uint64_t>(step)) {
    if (bit_at(src, pos)) out[i >> 6] |= 1ULL << (i & 63);
  }
  return validity_from_words(std::move(out), count);
}

ValidityMask validity_and(const ValidityMask& a, const ValidityMask& b) {
  const std::uint64_t m = std::min(a.len(), b.len());
  if (m == 0) return ValidityMask(fresh_empty_words(), nullptr, 0);
  const bool a_all = a.is_all_valid_form(), b_all = b.is_all_valid_form();
  if (a_all && b_all) return validity_new_all_valid(m);
  if (a_all) return validity_slice(b, 0, m);
  if (b_all) return validity_slice(a, 0, m);
  const WordVec wa = validity_to_bitmap(a), wb = validity_to_bitmap(b);
  const std::uint64_t n_words = word_count_for(m);
  QV_CHECK(wa.size() >= n_words && wb.size() >= n_words, kWordPastEnd);
  WordVec out(n_words);
  for (std::uint64_t i = 0; i < n_words; ++i) out[i] = wa[i] & wb[i];
  if ((m & 63) != 0) out.back() &= low_bits_mask(m & 63);
  return validity_from_words(std::move(out), m);
}

void validity_or_into_words(const ValidityMask& mask, std::span<std::uint64_t> dest, std::uint64_t offset) {
  const WordVec src = validity_to_bitmap(mask);
  const std::uint64_t s = offset & 63, base = offset >> 6;
  for (std::uint64_t i = 0; i < src.size(); ++i) {
    QV_CHECK(base + i < dest.size(), kWordPastEnd);
    if (s == 0) {
      dest[base + i] |= src[i];
    } else {
      dest[base + i] |= src[i] << s;
      if (base + i + 1 < dest.size()) dest[base + i + 1] |= src[i] >> (64 - s);
    }
  }
}

}  // namespace qv::columnar
