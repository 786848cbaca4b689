#include "columnar/storage/column_caches.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "columnar/storage/storage_checks.h"
#include "types/once_cell.h"

namespace qv::columnar {

namespace {

// String i of a text buffer whose offsets have been checked.
std::string_view text_row(std::span<const char> bytes, std::span<const std::uint64_t> offsets, std::uint64_t i) {
  return {bytes.data() + offsets[i], offsets[i + 1] - offsets[i]};
}

constexpr std::uint64_t kExponentBits = 0x7FF0000000000000ULL;

}  // namespace

DenseCycle dense_cycle_of(std::span<const std::int64_t> s) {
  const std::uint64_t n = s.size();
  if (n == 0) return {};
  const std::int64_t a = s[0];
  const DenseCycle none{.is_cycle = false, .start = a, .period = 0, .len = n};
  // The period is the first return of the start; up to there the codes count up by one.
  std::uint64_t p = n;
  for (std::uint64_t b = 1; b < n; ++b) {
    if (s[b] == a) {
      p = b;
      break;
    }
    std::int64_t expect = 0;
    if (b > static_cast<std::uint64_t>(INT64_MAX) || __builtin_add_overflow(a, static_cast<std::int64_t>(b), &expect) ||
        s[b] != expect)
      return none;
  }
  std::int64_t last = 0;
  if (__builtin_add_overflow(a, static_cast<std::int64_t>(p - 1), &last)) return none;
  // a + (i mod p) is at most `last`, so it cannot overflow.
  std::uint64_t offset = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (s[i] != a + static_cast<std::int64_t>(offset)) return none;
    if (++offset == p) offset = 0;
  }
  return {.is_cycle = true, .start = a, .period = p, .len = n};
}

MaskProgression mask_progression_of(std::span<const std::uint8_t> m) {
  const std::uint64_t n = m.size();
  std::uint64_t first = 0, step = 0, last = 0, count = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Masks are mostly clear: skip eight clear bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, m.data() + i, 8);
      if (word != 0) break;
      i += 8;
    }
    if (i >= n) break;
    if (m[i] == 0) continue;
    if (count == 0) {
      first = i;
    } else if (count == 1) {
      step = i - first;
    } else if (i - last != step) {
      return {.found = false, .first = first, .step = step, .count = count};
    }
    last = i;
    ++count;
  }
  if (count == 0) return {};
  if (count == 1) return {.found = true, .first = first, .step = 1, .count = 1};
  return {.found = true, .first = first, .step = step, .count = count};
}

UniformWidth uniform_width_of(std::span<const std::uint64_t> o) {
  if (o.empty()) return {};
  if (o.size() == 1) return {.uniform = true, .width = 0};
  if (o[1] < o[0]) return {};
  const std::uint64_t width = o[1] - o[0];
  for (std::uint64_t i = 1; i + 1 < o.size(); ++i) {
    if (o[i + 1] < o[i] || o[i + 1] - o[i] != width) return {};
  }
  return {.uniform = true, .width = width};
}

bool strictly_ascending_of(std::span<const char> bytes, std::span<const std::uint64_t> offsets) {
  if (offsets.empty()) return false;
  // Every offset is checked, whatever the answer: a true answer hands these offsets to
  // readers that trust them.
  for (std::uint64_t i = 0; i + 1 < offsets.size(); ++i) {
    if (offsets[i] > offsets[i + 1]) panic_range_order(offsets[i], offsets[i + 1]);
  }
  if (offsets.back() > bytes.size()) panic_range_end(offsets.back(), bytes.size());
  if (offsets.size() <= 2) return true;
  // string_view compares through char_traits<char>, which orders bytes as unsigned.
  for (std::uint64_t i = 0; i + 2 < offsets.size(); ++i) {
    if (!(text_row(bytes, offsets, i) < text_row(bytes, offsets, i + 1))) return false;
  }
  return true;
}

bool all_finite_of(std::span<const double> values) {
  // Blocks without a branch per value, so the test vectorises; a block decides early.
  constexpr std::size_t kBlock = 256;
  for (std::size_t at = 0; at < values.size(); at += kBlock) {
    const std::size_t end = std::min(values.size(), at + kBlock);
    bool non_finite = false;
    for (std::size_t i = at; i < end; ++i)
      non_finite |= (std::bit_cast<std::uint64_t>(values[i]) & kExponentBits) == kExponentBits;
    if (non_finite) return false;
  }
  return true;
}

bool all_finite_of(std::span<const F64SliceRecord> windows) {
  for (const F64SliceRecord& w : windows) {
    const auto buffer = span_of(w.buffer);
    checked_range_end(w.start, w.count, buffer.size());
    if (!all_finite_of(buffer.subspan(w.start, w.count))) return false;
  }
  return true;
}

std::shared_ptr<WordVec> shared_empty_vector() {
  // Never destroyed: masks held by other static objects may outlive any exit order.
  static const auto* slot = new qv::OnceCell<std::shared_ptr<WordVec>>();
  return slot->get_or_init([] { return std::make_shared<WordVec>(); });
}

const DenseCycle& backing_dense_cycle(const I64Buffer& b) {
  return b.dense_cycle.get_or_init([&] { return dense_cycle_of(span_of(b.data)); });
}
const DenseCycle& backing_dense_cycle(const ConcatI64Slices& b) {
  return b.dense_cycle.get_or_init([&] { return dense_cycle_of(backing_typed_values(b)); });
}

const MaskProgression& backing_mask_progression(const BoolShifted& b) {
  return b.progression.get_or_init([&] { return mask_progression_of(backing_typed_values(b)); });
}
const MaskProgression& backing_mask_progression(const BoolStrided& b) {
  return b.progression.get_or_init([&] { return mask_progression_of(backing_typed_values(b)); });
}

bool backing_all_finite(const F64Buffer& b) {
  return b.finite.get_or_init([&] { return all_finite_of(span_of(b.data)); });
}
bool backing_all_finite(const F64SharedVec& b) {
  return b.finite.get_or_init([&] { return all_finite_of(span_of(b.data)); });
}
bool backing_all_finite(const ConcatF64Slices& b) {
  return b.finite.get_or_init([&] { return all_finite_of(span_of(b.pieces)); });
}
bool backing_all_finite(const F64Window& b) {
  return b.finite.get_or_init([&] {
    const F64SliceRecord window{b.data, b.offset, b.length};
    return all_finite_of(std::span<const F64SliceRecord>(&window, 1));
  });
}
bool backing_all_finite(const F64Gather& b) {
  return b.finite.get_or_init([&] { return all_finite_of(backing_typed_values(b)); });
}

}  // namespace qv::columnar
