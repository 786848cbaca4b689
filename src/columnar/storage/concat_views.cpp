#include "columnar/storage/concat_views.h"

#include "columnar/storage/storage_checks.h"
#include "columnar/storage/storage_materialize.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

// Visits the in-bounds element range of every piece in order.
template <class Piece, class Fn>
void for_each_piece(std::span<const Piece> pieces, Fn fn) {
  for (const Piece& piece : pieces) {
    const auto buf = span_of(piece.buffer);
    // A growable buffer's length is read now, at materialisation.
    checked_range_end(piece.start, piece.count, buf.size());
    if (piece.count > 0) fn(buf.subspan(piece.start, piece.count));
  }
}

template <class T, class Piece>
std::vector<T> concat_typed(std::span<const Piece> pieces, std::uint64_t total) {
  std::vector<T> out;
  out.reserve(total);
  for_each_piece(pieces, [&](std::span<const T> part) { out.insert(out.end(), part.begin(), part.end()); });
  return out;
}

}  // namespace

std::vector<std::int64_t> concat_slices_i64(std::span<const I64SliceRecord> pieces, std::uint64_t total) {
  return concat_typed<std::int64_t>(pieces, total);
}

std::vector<double> concat_slices_f64(std::span<const F64SliceRecord> pieces, std::uint64_t total) {
  return concat_typed<double>(pieces, total);
}

std::vector<Scalar> concat_slices_i64_scalars(std::span<const I64SliceRecord> pieces) {
  std::vector<Scalar> out;
  for_each_piece(pieces, [&](std::span<const std::int64_t> part) {
    for (std::int64_t v : part) out.push_back(Scalar::int64(v));
  });
  return out;
}

std::vector<Scalar> concat_slices_f64_scalars(std::span<const F64SliceRecord> pieces) {
  std::vector<Scalar> out;
  for_each_piece(pieces, [&](std::span<const double> part) {
    for (double v : part) out.push_back(Scalar::float64(v));
  });
  return out;
}

std::vector<double> row_across_columns_values(std::span<const F64ColumnSlice> slices, std::uint64_t r) {
  std::vector<double> out;
  out.reserve(slices.size());
  for (const F64ColumnSlice& s : slices) {
    std::uint64_t idx = 0;
    const auto buf = span_of(s.buffer);
    if (__builtin_add_overflow(s.offset, r, &idx)) panic_index_oob(~std::uint64_t{0}, buf.size());
    out.push_back(checked_at(buf, idx));
  }
  return out;
}

std::vector<double> matrix_column_values(std::span<const double> matrix, std::uint64_t stride, std::uint64_t j,
                                         std::uint64_t first, std::uint64_t end) {
  std::vector<double> out;
  if (end <= first) return out;
  out.reserve(end - first);
  for (std::uint64_t i = first; i < end; ++i) {
    std::uint64_t idx = 0;
    if (__builtin_mul_overflow(i, stride, &idx) || __builtin_add_overflow(idx, j, &idx))
      panic_index_oob(~std::uint64_t{0}, matrix.size());
    out.push_back(checked_at(matrix, idx));
  }
  return out;
}

const std::vector<std::int64_t>& backing_typed_values(const ConcatI64Slices& b) {
  return *b.typed.get_or_init([&] { return share_vec(concat_slices_i64(span_of(b.pieces), b.total)); });
}

const std::vector<double>& backing_typed_values(const ConcatF64Slices& b) {
  return *b.typed.get_or_init([&] { return share_vec(concat_slices_f64(span_of(b.pieces), b.total)); });
}

const std::vector<double>& backing_typed_values(const RowAcrossColumns& b) {
  return *b.typed.get_or_init([&] { return share_vec(row_across_columns_values(span_of(b.slices), b.row)); });
}

const std::vector<double>& backing_typed_values(const MatrixColumn& b) {
  return *b.typed.get_or_init([&] {
    QV_CHECK(b.input != nullptr, "matrix column has its input");
    const CovCorrInput& input = *b.input;
    // Every column of the result shares one computation of the matrix.
    const SharedBuf<double>& matrix = input.matrix.get_or_init([&] { return share_vec(cov_corr_matrix(input)); });
    return share_vec(matrix_column_values(span_of(matrix), b.stride, b.column, 0, input.ncols));
  });
}

namespace detail {

std::vector<Scalar> materialize_scalars(const ConcatI64Slices& b) {
  return concat_slices_i64_scalars(span_of(b.pieces));
}
std::vector<Scalar> materialize_scalars(const ConcatF64Slices& b) {
  return concat_slices_f64_scalars(span_of(b.pieces));
}
std::vector<Scalar> materialize_scalars(const MatrixColumn& b) { return f64_scalars(backing_typed_values(b)); }
std::vector<Scalar> materialize_scalars(const RowAcrossColumns& b) { return f64_scalars(backing_typed_values(b)); }

}  // namespace detail

}  // namespace qv::columnar
