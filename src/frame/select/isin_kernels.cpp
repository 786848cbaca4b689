#include "frame/select/isin_kernels.h"

#include <algorithm>

#include "types/error.h"

namespace qv::frame {

namespace {
namespace isin_kernels_local {

using types::Scalar;

// typed(i) for present rows, other(i) for missing ones; full words run the tight loop.
template <class Typed, class Other>
void ik_walk_rows(const columnar::ValidityMask& validity, std::uint64_t n, const Typed& typed, const Other& other) {
  if (columnar::validity_all_valid(validity)) {
    for (std::uint64_t i = 0; i < n; ++i) typed(i);
    return;
  }
  QV_CHECK(validity.len() == n, "validity length matches the column");
  const columnar::WordVec bits = columnar::validity_to_bitmap(validity);
  QV_CHECK(bits.size() >= columnar::word_count_for(n), "validity words cover the column");
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t word = bits[base >> 6];
    const std::uint64_t end = std::min<std::uint64_t>(n, base + 64);
    if (word == ~std::uint64_t{0}) {
      for (std::uint64_t i = base; i < end; ++i) typed(i);
    } else if (word == 0) {
      for (std::uint64_t i = base; i < end; ++i) other(i);
    } else {
      for (std::uint64_t i = base; i < end; ++i) {
        if ((word >> (i - base)) & 1) {
          typed(i);
        } else {
          other(i);
        }
      }
    }
  }
}

// A row outside the typed case, answered from its own value.
std::uint8_t ik_row_value_member(const NeedleSet& set, const Column& column, std::uint64_t row) {
  const std::optional<Scalar> value = columnar::column_scalar_at(column, row);
  QV_CHECK(value.has_value(), "row in bounds");
  return needle_set_contains(set, *value) ? 1 : 0;
}

void ik_check_rows(std::uint64_t values, std::uint64_t out) { QV_CHECK(values == out, "one output byte per row"); }

// The float kernels share their row split; `typed` sees only present, non-NaN values.
template <class Typed>
void ik_float_rows(std::span<const double> values, const columnar::ValidityMask& validity, const NeedleSet& set,
                const Column& column, std::span<std::uint8_t> out, const Typed& typed) {
  ik_check_rows(values.size(), out.size());
  ik_walk_rows(
      validity, values.size(),
      [&](std::uint64_t i) {
        const double x = values[i];
        out[i] = x == x ? typed(x) : ik_row_value_member(set, column, i);
      },
      [&](std::uint64_t i) { out[i] = ik_row_value_member(set, column, i); });
}

}  // namespace isin_kernels_local
}  // namespace

using namespace isin_kernels_local;

void isin_dense_int64_rows(std::span<const std::int64_t> values, const DenseInt64Needles& dense,
                           std::span<std::uint8_t> out) {
  ik_check_rows(values.size(), out.size());
  const std::uint64_t min = static_cast<std::uint64_t>(dense.min);
  const std::uint64_t span = dense.flags.size();
  const std::uint8_t* table = dense.flags.data();
  const std::int64_t* in = values.data();
  std::uint8_t* dst = out.data();
  const std::uint64_t n = values.size();
  for (std::uint64_t i = 0; i < n; ++i) {
    // Unsigned difference: values below min wrap past the span.
    const std::uint64_t d = static_cast<std::uint64_t>(in[i]) - min;
    dst[i] = d < span ? table[d] : 0;
  }
}

void isin_dense_int64_rows_with_validity(std::span<const std::int64_t> values, const columnar::ValidityMask& validity,
                                         const DenseInt64Needles& dense, const NeedleSet& set, const Column& column,
                                         std::span<std::uint8_t> out) {
  ik_check_rows(values.size(), out.size());
  ik_walk_rows(
      validity, values.size(), [&](std::uint64_t i) { out[i] = dense.contains(values[i]) ? 1 : 0; },
      [&](std::uint64_t i) { out[i] = ik_row_value_member(set, column, i); });
}

void isin_float64_rows_general(std::span<const double> values, const columnar::ValidityMask& validity,
                               const NeedleSet& set, const Column& column, std::span<std::uint8_t> out) {
  ik_float_rows(values, validity, set, column, out,
             [&](double x) -> std::uint8_t { return needle_set_contains_f64(set, x) ? 1 : 0; });
}

void isin_float64_rows_hashed(std::span<const double> values, const columnar::ValidityMask& validity,
                              const NeedleSet& set, const Column& column, std::span<std::uint8_t> out) {
  ik_float_rows(values, validity, set, column, out,
             [&](double x) -> std::uint8_t { return set.float64.contains(canonical_f64_key(x)) ? 1 : 0; });
}

void isin_float64_rows_linear(std::span<const double> values, const columnar::ValidityMask& validity,
                              std::span<const std::uint64_t> patterns, const NeedleSet& set, const Column& column,
                              std::span<std::uint8_t> out) {
  QV_CHECK(patterns.size() <= kLinearFloatNeedles, "at most 16 linear float needles");
  // Padded to eight per step with a pattern no present float has (the NaN key).
  std::uint64_t padded[kLinearFloatNeedles];
  std::fill(std::begin(padded), std::end(padded), kCanonicalNanKey);
  std::copy(patterns.begin(), patterns.end(), padded);
  const std::uint64_t steps = (patterns.size() + 7) / 8;
  ik_float_rows(values, validity, set, column, out, [&](double x) -> std::uint8_t {
    const std::uint64_t key = canonical_f64_key(x);
    std::uint8_t hit = 0;
    for (std::uint64_t s = 0; s < steps; ++s) {
      const std::uint64_t* p = padded + s * 8;
      for (int k = 0; k < 8; ++k) hit |= static_cast<std::uint8_t>(p[k] == key);
    }
    return hit;
  });
}

KeyTable int64_needle_table(std::span<const std::int64_t> needles) {
  // Four slots per needle: a miss, the common case of a wide column, ends in about one
  // probe instead of a run of mispredicted ones. Large sets fall back to the table's own
  // 3/4 load as its initial size is capped.
  KeyTable table(needles.size() * 4);
  for (const std::int64_t k : needles) table.insert(static_cast<std::uint64_t>(k));
  return table;
}

void isin_hashed_int64_rows(std::span<const std::int64_t> values, const KeyTable& table, std::span<std::uint8_t> out) {
  ik_check_rows(values.size(), out.size());
  const std::uint64_t n = values.size();
  for (std::uint64_t i = 0; i < n; ++i) out[i] = int64_table_probe(table, values[i]) ? 1 : 0;
}

unsigned __int128 short_text_key(std::string_view text) {
  QV_CHECK(!text.empty() && text.size() <= 16, "short text of 1 to 16 bytes");
  unsigned __int128 key = 0;
  for (const char c : text) key = (key << 8) | static_cast<unsigned char>(c);
  return key;
}

}  // namespace qv::frame
