// ValidityMask: which rows of a column hold a value.
//
// Three forms: all-valid (no bits stored; all such masks share one empty buffer),
// bitmap (64-bit words, bit set = valid, clean tail) and runs (sorted, disjoint
// stretches of missing rows). Buffers are shared by reference count and copied before
// a write (copy-on-write).
//
// Sharing rule: a mask writes its words in place only while it owns them, i.e. it made
// them and no copy of it has been taken since; a copy clears the flag on both sides, so
// the decision never rests on a reference count that another thread may be dropping.
// One mask object has one writer at a time, and no reader while it is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "types/scalar.h"

namespace qv::columnar {

struct NullRun {
  std::uint64_t start;
  std::uint64_t length;
};

using WordVec = std::vector<std::uint64_t>;
using NullRunList = std::vector<NullRun>;

inline constexpr std::uint64_t word_count_for(std::uint64_t rows) { return (rows >> 6) + ((rows & 63) != 0); }
inline constexpr std::uint64_t low_bits_mask(std::uint64_t t) { return t >= 64 ? ~0ULL : ~(~0ULL << t); }

class ValidityMask {
 public:
  // An all-valid mask of zero rows.
  ValidityMask();
  ValidityMask(const ValidityMask& other)
      : words_(other.words_), null_runs_(other.null_runs_), len_(other.len_), owns_words_(false) {
    other.owns_words_.store(false, std::memory_order_relaxed);
  }
  ValidityMask(ValidityMask&& other) noexcept
      : words_(std::move(other.words_)),
        null_runs_(std::move(other.null_runs_)),
        len_(other.len_),
        owns_words_(other.owns_words_.exchange(false, std::memory_order_relaxed)) {}
  ValidityMask& operator=(const ValidityMask& other) {
    if (this != &other) {
      other.owns_words_.store(false, std::memory_order_relaxed);
      words_ = other.words_;
      null_runs_ = other.null_runs_;
      len_ = other.len_;
      owns_words_.store(false, std::memory_order_relaxed);
    }
    return *this;
  }
  ValidityMask& operator=(ValidityMask&& other) noexcept {
    if (this != &other) {
      words_ = std::move(other.words_);
      null_runs_ = std::move(other.null_runs_);
      len_ = other.len_;
      owns_words_.store(other.owns_words_.exchange(false, std::memory_order_relaxed), std::memory_order_relaxed);
    }
    return *this;
  }

  std::uint64_t len() const { return len_; }
  const WordVec& words() const { return *words_; }
  const std::shared_ptr<const NullRunList>& null_runs() const { return null_runs_; }
  bool has_runs() const { return null_runs_ != nullptr; }
  // All-valid form: no runs and no words.
  bool is_all_valid_form() const { return !null_runs_ && words_->empty(); }
  // Same underlying word buffer (sharing, for tests and copy-on-write checks).
  bool shares_words_with(const ValidityMask& other) const { return words_ == other.words_; }

  friend ValidityMask validity_new_all_valid(std::uint64_t len);
  friend ValidityMask validity_new_all_invalid(std::uint64_t len);
  friend ValidityMask validity_from_words(WordVec words, std::uint64_t len);
  friend ValidityMask validity_from_scalars(std::span<const types::Scalar> scalars);
  friend ValidityMask validity_with_runs(std::shared_ptr<const NullRunList> runs, std::uint64_t len);
  friend WordVec& validity_words_make_mut(ValidityMask& mask);
  friend void validity_materialize_words(ValidityMask& mask);

  // Raw parts; the caller guarantees the form's invariants. The words count as shared:
  // the first write copies them.
  ValidityMask(std::shared_ptr<WordVec> words, std::shared_ptr<const NullRunList> runs, std::uint64_t len)
      : words_(std::move(words)), null_runs_(std::move(runs)), len_(len) {}

 private:
  // Words this mask has just made: nobody else holds them yet.
  static ValidityMask owning(std::shared_ptr<WordVec> words, std::uint64_t len) {
    ValidityMask m(std::move(words), nullptr, len);
    m.owns_words_.store(true, std::memory_order_relaxed);
    return m;
  }

  std::shared_ptr<WordVec> words_;
  std::shared_ptr<const NullRunList> null_runs_;
  std::uint64_t len_ = 0;
  // Relaxed is enough: whatever made a copy visible to another thread also orders the
  // clearing before this mask's next write.
  mutable std::atomic<bool> owns_words_{false};
};

// ---- constructors ----
ValidityMask validity_new_all_valid(std::uint64_t len);
ValidityMask validity_new_all_invalid(std::uint64_t len);
ValidityMask validity_from_words(WordVec words, std::uint64_t len);
ValidityMask validity_from_scalars(std::span<const types::Scalar> scalars);
ValidityMask validity_from_f64_not_nan(std::span<const double> values);
ValidityMask validity_with_runs(std::shared_ptr<const NullRunList> runs, std::uint64_t len);

// ---- queries ----
bool validity_is_valid(const ValidityMask& mask, std::uint64_t row);
bool validity_all_valid(const ValidityMask& mask);
std::uint64_t validity_count_valid(const ValidityMask& mask);
std::uint64_t validity_count_invalid(const ValidityMask& mask);
WordVec validity_to_bitmap(const ValidityMask& mask);
inline WordVec validity_bitmap(const ValidityMask& mask) { return validity_to_bitmap(mask); }

// ---- writes ----
WordVec& validity_words_make_mut(ValidityMask& mask);
void validity_materialize_words(ValidityMask& mask);
void validity_set(ValidityMask& mask, std::uint64_t row, bool valid);

// ---- derived masks ----
ValidityMask validity_slice(const ValidityMask& mask, std::uint64_t offset, std::uint64_t count);
ValidityMask validity_take_strided(const ValidityMask& mask, std::uint64_t start, std::int64_t step,
                                   std::uint64_t count);
ValidityMask validity_and(const ValidityMask& a, const ValidityMask& b);
void validity_or_into_words(const ValidityMask& mask, std::span<std::uint64_t> dest, std::uint64_t offset);

// Whether a row lies in one of the sorted runs (binary search).
bool runs_contain(const NullRunList& runs, std::uint64_t row);

// Value k of a typed buffer belongs to mask row r0 + k; rows past len count as missing.
inline bool validity_row_valid(const ValidityMask& mask, std::uint64_t r0, std::uint64_t k) {
  return validity_is_valid(mask, r0 + k);
}

}  // namespace qv::columnar
