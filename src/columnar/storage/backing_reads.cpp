#include "columnar/storage/backing_reads.h"

#include <limits>
#include <string_view>
#include <utility>

#include "columnar/gather/merge_output.h"
#include "columnar/storage/storage_checks.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;

namespace {

// The in-bounds values of every non-empty piece, in order; empty pieces are not checked.
template <class Piece, class Fn>
void for_each_nonempty_piece(const SharedBuf<Piece>& pieces, Fn fn) {
  for (const Piece& piece : span_of(pieces)) {
    if (piece.count == 0) continue;
    const auto buf = span_of(piece.buffer);
    checked_range_end(piece.start, piece.count, buf.size());
    fn(buf.subspan(piece.start, piece.count));
  }
}

template <class B>
const B* pieces_backing(const Column& column, DTypeKind kind) {
  if (!column.dtype().is(kind) || !validity_all_valid(column.validity())) return nullptr;
  return column.storage().get_if<B>();
}

// Extreme of x starting from `start`, eight lanes at a time; a value replaces an
// extreme only when it compares better, so NaN never does.
template <class T>
T block_extreme(std::span<const T> x, bool max, T start) {
  const auto better = [max](T v, T cur) { return max ? v > cur : v < cur; };
  T lane[8];
  for (T& l : lane) l = start;
  std::size_t i = 0;
  const std::size_t n = x.size();
  for (; i + 8 <= n; i += 8) {
    for (int l = 0; l < 8; ++l) {
      if (better(x[i + l], lane[l])) lane[l] = x[i + l];
    }
  }
  T m = lane[0];
  for (int l = 1; l < 8; ++l) {
    if (better(lane[l], m)) m = lane[l];
  }
  for (; i < n; ++i) {
    if (better(x[i], m)) m = x[i];
  }
  return m;
}

}  // namespace

std::optional<double> concat_f64_slices_min_max(const Column& column, bool max) {
  const auto* b = pieces_backing<ConcatF64Slices>(column, DTypeKind::Float64);
  if (b == nullptr) return std::nullopt;
  const double start = max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  double result = start;
  bool any_number = false;
  for_each_nonempty_piece(b->pieces, [&](std::span<const double> x) {
    const double e = block_extreme(x, max, start);
    if (max ? e > result : e < result) result = e;
    // Only an extreme equal to the start value leaves open whether a number was seen.
    if (!any_number && e == start) {
      for (double v : x) any_number |= v == v;
    } else if (e != start) {
      any_number = true;
    }
  });
  // Pieces of NaN only hold no extreme.
  if (!any_number) return std::nullopt;
  return result;
}

std::optional<double> concat_f64_slices_product(const Column& column) {
  const auto* b = pieces_backing<ConcatF64Slices>(column, DTypeKind::Float64);
  if (b == nullptr) return std::nullopt;
  double product = 1.0;
  for_each_nonempty_piece(b->pieces, [&](std::span<const double> x) {
    for (double v : x) product *= v;
  });
  return product;
}

std::optional<std::int64_t> concat_i64_slices_min_max(const Column& column, bool max) {
  const auto* b = pieces_backing<ConcatI64Slices>(column, DTypeKind::Int64);
  if (b == nullptr) return std::nullopt;
  const std::int64_t start = max ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  std::int64_t result = start;
  bool any_rows = false;
  for_each_nonempty_piece(b->pieces, [&](std::span<const std::int64_t> x) {
    any_rows = true;
    const std::int64_t e = block_extreme(x, max, start);
    if (max ? e > result : e < result) result = e;
  });
  if (!any_rows) return std::nullopt;
  return result;
}

std::optional<std::int64_t> concat_i64_slices_product(const Column& column) {
  const auto* b = pieces_backing<ConcatI64Slices>(column, DTypeKind::Int64);
  if (b == nullptr) return std::nullopt;
  std::uint64_t product = 1;  // wraps modulo 2^64
  for_each_nonempty_piece(b->pieces, [&](std::span<const std::int64_t> x) {
    for (std::int64_t v : x) product *= static_cast<std::uint64_t>(v);
  });
  return static_cast<std::int64_t>(product);
}

std::optional<ColumnCounterPattern> column_counter_pattern(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !validity_all_valid(column.validity())) return std::nullopt;
  if (const auto* h = column.storage().get_if<Utf8HexSequence>()) {
    return ColumnCounterPattern{span_of(h->prefix), h->start, h->rows, h->digits};
  }
  if (const auto* b = column.storage().get_if<Utf8Buffer>()) {
    const auto pattern = utf8_buffer_counter_pattern(*b);
    if (!pattern) return std::nullopt;
    const auto bytes = span_of(b->bytes);
    const auto offsets = span_of(b->offsets);
    if (offsets.size() < 2) return std::nullopt;
    std::uint64_t prefix_end = 0;
    if (__builtin_add_overflow(offsets[0], pattern->prefix_len, &prefix_end) || prefix_end > offsets[1] ||
        offsets[1] > bytes.size())
      return std::nullopt;
    return ColumnCounterPattern{bytes.subspan(offsets[0], pattern->prefix_len), pattern->first, offsets.size() - 1,
                                pattern->digits};
  }
  return std::nullopt;
}

std::optional<Column> column_from_counter_pattern(std::span<const char> prefix, std::uint64_t first,
                                                  std::uint64_t rows, std::uint64_t digits) {
  if (digits < 1 || digits > 16 || prefix.empty()) return std::nullopt;
  if (rows != 0) {
    std::uint64_t last = 0;
    if (__builtin_add_overflow(first, rows - 1, &last)) return std::nullopt;
    if (digits < 16 && last >= (std::uint64_t{1} << (4 * digits))) return std::nullopt;
    if (rows == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(prefix.size() + digits, rows, &bytes)) return std::nullopt;
  }
  // The prefix enters a text column here.
  if (!utf8_valid(std::string_view(prefix.data(), prefix.size()))) return std::nullopt;
  return Column(DType(DTypeKind::Utf8),
                make_storage(Utf8HexSequence{.start = first,
                                             .digits = digits,
                                             .rows = rows,
                                             .prefix = share_vec(std::vector<char>(prefix.begin(), prefix.end()))}),
                validity_new_all_valid(rows));
}

std::optional<Utf8View> column_utf8_view_shared(const Column& column) {
  if (column.dtype().is(DTypeKind::Utf8) && validity_all_valid(column.validity())) {
    if (const auto* w = column.storage().get_if<Utf8Window>()) {
      const auto offsets = span_of(w->offsets);
      std::uint64_t end = 0;
      if (__builtin_add_overflow(w->offset, w->length, &end) || end >= offsets.size()) return std::nullopt;
      return Utf8View{span_of(w->bytes), offsets.subspan(w->offset, w->length + 1)};
    }
  }
  return column_utf8_view(column);
}

Column column_f64_window(SharedBuf<double> data, std::uint64_t offset, std::uint64_t rows,
                         std::shared_ptr<ValuesCell> whole) {
  checked_range_end(offset, rows, span_of(data).size());
  return Column(DType(DTypeKind::Float64),
                make_storage(F64Window{.offset = offset, .length = rows, .whole = std::move(whole), .data = std::move(data)}),
                validity_new_all_valid(rows));
}

}  // namespace qv::columnar
