#include "frame/binary/aligned_kernels.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "columnar/arith/aligned_arith.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace aligned_kernels_local {

using columnar::ValidityMask;
using columnar::WordVec;
using types::DTypeKind;
using types::Scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How one operand column is read: a typed buffer in place, or its Scalars converted
// once to numbers (NaN where a value is no number) under a presence bit.
enum class Form : std::uint8_t { F64, I64, Numbers };

// One operand, read by row. `words` is null when every row is valid.
class Operand {
 public:
  explicit Operand(const Column& column) {
    const ValidityMask* mask = &column.validity();
    if (column.dtype().is(DTypeKind::Float64)) {
      if (auto v = columnar::column_f64_with_validity(column)) {
        form_ = Form::F64;
        f64_ = v->values.data();
        rows_ = v->values.size();
        mask = v->validity;
      }
    } else if (column.dtype().is(DTypeKind::Int64)) {
      if (auto v = columnar::column_i64_with_validity(column)) {
        form_ = Form::I64;
        i64_ = v->values.data();
        rows_ = v->values.size();
        mask = v->validity;
      }
    }
    if (form_ == Form::Numbers) {
      // Bool reads as 1 / 0; text, dates and other values as NaN. A missing value
      // (Null, NaN, NaT) or an invalid row clears the presence bit.
      const std::span<const Scalar> values = columnar::column_values(column);
      rows_ = values.size();
      numbers_.resize(rows_);
      owned_words_.assign(columnar::word_count_for(rows_), 0);
      WordVec mask_bits;
      if (!columnar::validity_all_valid(*mask)) {
        mask_bits = columnar::validity_to_bitmap(*mask);
        mask_bits.resize(columnar::word_count_for(rows_), 0);  // rows past the mask are missing
      }
      for (std::uint64_t i = 0; i < rows_; ++i) {
        const Scalar& v = values[i];
        numbers_[i] = types::scalar_to_number(v).value_or(kNaN);
        const bool valid = mask_bits.empty() || ((mask_bits[i >> 6] >> (i & 63)) & 1) != 0;
        if (valid && !v.is_missing()) owned_words_[i >> 6] |= std::uint64_t{1} << (i & 63);
      }
      words_ = owned_words_.data();
      return;
    }
    if (!columnar::validity_all_valid(*mask)) {
      if (mask->has_runs() || mask->words().size() < columnar::word_count_for(rows_)) {
        owned_words_ = columnar::validity_to_bitmap(*mask);
        owned_words_.resize(columnar::word_count_for(rows_), 0);
        words_ = owned_words_.data();
      } else {
        words_ = mask->words().data();
      }
    }
  }
  Operand(const Operand&) = delete;
  Operand& operator=(const Operand&) = delete;

  std::uint64_t rows() const { return rows_; }

  bool valid(std::uint64_t row) const { return words_ == nullptr || ((words_[row >> 6] >> (row & 63)) & 1) != 0; }

  // Without fill: the value, NaN for an invalid row.
  double value(std::uint64_t row) const {
    if (!valid(row)) return kNaN;
    switch (form_) {
      case Form::F64: return f64_[row];
      case Form::I64: return static_cast<double>(i64_[row]);
      case Form::Numbers: break;
    }
    return numbers_[row];
  }

  // With fill: whether the operand is present, its number in `out` (NaN for a present
  // value that is no number).
  bool present(std::uint64_t row, double& out) const {
    if (!valid(row)) return false;
    switch (form_) {
      case Form::F64: out = f64_[row]; return out == out;
      case Form::I64: out = static_cast<double>(i64_[row]); return true;
      case Form::Numbers: break;
    }
    out = numbers_[row];
    return true;
  }

 private:
  Form form_ = Form::Numbers;
  const double* f64_ = nullptr;
  const std::int64_t* i64_ = nullptr;
  std::vector<double> numbers_;
  WordVec owned_words_;
  const std::uint64_t* words_ = nullptr;
  std::uint64_t rows_ = 0;
};

// Row i's position on one side: the identity, or an entry of a checked list.
struct Rows {
  const std::int64_t* positions = nullptr;  // null: row i itself
  std::int64_t at(std::uint64_t i) const { return positions ? positions[i] : static_cast<std::int64_t>(i); }
};

Column finish(std::vector<double> out, WordVec words, bool all_valid) {
  const std::uint64_t n = out.size();
  if (all_valid) return columnar::column_from_f64_vec_hinted(std::move(out), false);
  return columnar::column_from_f64_vec_with_validity(std::move(out),
                                                     columnar::validity_from_words(std::move(words), n));
}

template <class F>
Column run_plain(const Operand& l, Rows lr, const Operand& r, Rows rr, std::vector<double> out, F f) {
  const std::uint64_t n = out.size();
  WordVec words(columnar::word_count_for(n), 0);
  std::uint64_t valid = 0;
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t end = std::min<std::uint64_t>(n, base + 64);
    std::uint64_t word = 0;
    for (std::uint64_t i = base; i < end; ++i) {
      const std::int64_t lp = lr.at(i), rp = rr.at(i);
      const double a = lp < 0 ? kNaN : l.value(static_cast<std::uint64_t>(lp));
      const double b = rp < 0 ? kNaN : r.value(static_cast<std::uint64_t>(rp));
      const double x = f(a, b);
      out[i] = x;
      word |= static_cast<std::uint64_t>(x == x) << (i - base);
    }
    words[base >> 6] = word;
    valid += static_cast<std::uint64_t>(__builtin_popcountll(word));
  }
  return finish(std::move(out), std::move(words), valid == n);
}

template <class F>
Column run_fill(const Operand& l, Rows lr, const Operand& r, Rows rr, std::vector<double> out, double fill, F f) {
  const std::uint64_t n = out.size();
  WordVec words(columnar::word_count_for(n), 0);
  std::uint64_t valid = 0;
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t end = std::min<std::uint64_t>(n, base + 64);
    std::uint64_t word = 0;
    for (std::uint64_t i = base; i < end; ++i) {
      const std::int64_t lp = lr.at(i), rp = rr.at(i);
      double a = 0, b = 0;
      const bool has_a = lp >= 0 && l.present(static_cast<std::uint64_t>(lp), a);
      const bool has_b = rp >= 0 && r.present(static_cast<std::uint64_t>(rp), b);
      if (!has_a && !has_b) continue;  // both missing: stays missing, whatever the fill
      const double x = f(has_a ? a : fill, has_b ? b : fill);
      out[i] = x;
      word |= static_cast<std::uint64_t>(x == x) << (i - base);
    }
    words[base >> 6] = word;
    valid += static_cast<std::uint64_t>(__builtin_popcountll(word));
  }
  return finish(std::move(out), std::move(words), valid == n);
}

// Every position read must lie inside its operand (identity rows: the result must not
// be longer than the operand). Checked once, before any read.
void check_rows(Rows rows, std::uint64_t n, std::uint64_t operand_rows, const char* side) {
  if (rows.positions == nullptr) {
    if (n > operand_rows) [[unlikely]]
      QV_PANIC(fmt::format("paired column kernel: {} rows asked of a {} column of {} rows", n, side, operand_rows));
    return;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    // -1 and 0 .. operand_rows - 1 pass; anything else wraps past operand_rows.
    if (static_cast<std::uint64_t>(rows.positions[i]) + 1 > operand_rows) [[unlikely]]
      QV_PANIC(fmt::format("aligned column kernel: {} position {} at row {} is outside the {} rows of its column",
                           side, rows.positions[i], i, operand_rows));
  }
}

void check_reads(const Operand& l, Rows lr, const Operand& r, Rows rr, std::uint64_t n) {
  check_rows(lr, n, l.rows(), "left");
  check_rows(rr, n, r.rows(), "right");
}

bool is_identity(std::span<const std::int64_t> positions, std::uint64_t rows) {
  if (positions.size() != rows) return false;
  for (std::uint64_t i = 0; i < rows; ++i)
    if (positions[i] != static_cast<std::int64_t>(i)) return false;
  return true;
}

bool typed_f64(const Column& c) {
  return c.dtype().is(DTypeKind::Float64) && columnar::column_f64_with_validity(c).has_value();
}

// The caller's buffer, or a new one of n values.
std::vector<double> room(std::vector<double> buffer, std::uint64_t n) {
  if (buffer.empty()) return std::vector<double>(n);
  if (buffer.size() != n) [[unlikely]]
    QV_PANIC(fmt::format("aligned column kernel: a buffer of {} values for {} rows", buffer.size(), n));
  return buffer;
}

Column plain(ArithOp op, const Column& left, Rows lr, const Column& right, Rows rr, std::uint64_t n,
             std::vector<double> buffer) {
  const Operand l(left), r(right);
  check_reads(l, lr, r, rr, n);
  std::vector<double> out = room(std::move(buffer), n);
  return columnar::with_float_fn(op, [&](auto f) { return run_plain(l, lr, r, rr, std::move(out), f); });
}

Column filled(ArithOp op, const Column& left, Rows lr, const Column& right, Rows rr, std::uint64_t n, double fill,
              std::vector<double> buffer) {
  if (op == ArithOp::pow) QV_PANIC("aligned fill kernels have no pow");
  const Operand l(left), r(right);
  check_reads(l, lr, r, rr, n);
  std::vector<double> out = room(std::move(buffer), n);
  return columnar::with_float_fn(op, [&](auto f) { return run_fill(l, lr, r, rr, std::move(out), fill, f); });
}

// Two complete Float64 columns of one length under add, sub, mul or div.
bool dense_cheap_pair(ArithOp op, const Column& left, const Column& right) {
  if (op != ArithOp::add && op != ArithOp::sub && op != ArithOp::mul && op != ArithOp::div) return false;
  if (!left.dtype().is(DTypeKind::Float64) || !right.dtype().is(DTypeKind::Float64)) return false;
  const auto l = columnar::column_f64_with_validity(left), r = columnar::column_f64_with_validity(right);
  return l && r && l->values.size() == r->values.size() && columnar::validity_all_valid(*l->validity) &&
         columnar::validity_all_valid(*r->validity);
}

// The vectorised kernel writing into the caller's buffer; a NaN operand or result is a
// missing row, as in the other kernels.
Column dense_cheap_into(ArithOp op, const Column& left, const Column& right, std::vector<double> out) {
  const auto l = columnar::column_f64_with_validity(left), r = columnar::column_f64_with_validity(right);
  bool any_nan = false;
  switch (op) {
    case ArithOp::add: any_nan = dot::add_f64_into(l->values, r->values, out); break;
    case ArithOp::sub: any_nan = dot::sub_f64_into(l->values, r->values, out); break;
    case ArithOp::mul: any_nan = dot::mul_f64_into(l->values, r->values, out); break;
    default: any_nan = dot::div_f64_into(l->values, r->values, out); break;
  }
  return any_nan ? columnar::column_from_f64_vec(std::move(out))
                 : columnar::column_from_f64_vec_hinted(std::move(out), false);
}

void check_pair(std::span<const std::int64_t> lp, std::span<const std::int64_t> rp) {
  if (lp.size() != rp.size()) [[unlikely]]
    QV_PANIC(fmt::format("aligned column kernel: {} left positions but {} right positions", lp.size(), rp.size()));
}

void check_same_length(const Column& left, const Column& right) {
  if (columnar::column_len(left) != columnar::column_len(right)) [[unlikely]]
    QV_PANIC(fmt::format("paired column kernel: left has {} rows, right {}", columnar::column_len(left),
                         columnar::column_len(right)));
}

double apply(ArithOp op, double a, double b) {
  return columnar::with_float_fn(op, [&](auto f) { return f(a, b); });
}

}  // namespace aligned_kernels_local
}  // namespace

Column aligned_numeric_arith(ArithOp op, const Column& left, std::span<const std::int64_t> left_positions,
                             const Column& right, std::span<const std::int64_t> right_positions,
                             std::vector<double> buffer) {
  namespace L = aligned_kernels_local;
  L::check_pair(left_positions, right_positions);
  const std::uint64_t n = left_positions.size();
  // Rows that already match take the vectorised kernels of equal-length columns.
  if (L::is_identity(left_positions, columnar::column_len(left)) &&
      L::is_identity(right_positions, columnar::column_len(right)))
    return paired_numeric_arith(op, left, right, std::move(buffer));
  return L::plain(op, left, L::Rows{left_positions.data()}, right, L::Rows{right_positions.data()}, n,
                  std::move(buffer));
}

Column aligned_numeric_arith_fill(ArithOp op, const Column& left, std::span<const std::int64_t> left_positions,
                                  const Column& right, std::span<const std::int64_t> right_positions, double fill,
                                  std::vector<double> buffer) {
  namespace L = aligned_kernels_local;
  L::check_pair(left_positions, right_positions);
  return L::filled(op, left, L::Rows{left_positions.data()}, right, L::Rows{right_positions.data()},
                   left_positions.size(), fill, std::move(buffer));
}

Column paired_numeric_arith(ArithOp op, const Column& left, const Column& right, std::vector<double> buffer) {
  namespace L = aligned_kernels_local;
  L::check_same_length(left, right);
  const std::uint64_t n = columnar::column_len(left);
  // Same row rule everywhere: a missing operand reads as NaN and a NaN result is a
  // missing row. Without a buffer, long float columns may split over element workers.
  if (buffer.empty()) {
    if (L::typed_f64(left) && L::typed_f64(right)) return columnar::aligned_f64_arith(left, right, op);
  } else if (L::dense_cheap_pair(op, left, right)) {
    return L::dense_cheap_into(op, left, right, L::room(std::move(buffer), n));
  }
  return L::plain(op, left, L::Rows{}, right, L::Rows{}, n, std::move(buffer));
}

Column paired_numeric_arith_fill(ArithOp op, const Column& left, const Column& right, double fill,
                                 std::vector<double> buffer) {
  namespace L = aligned_kernels_local;
  L::check_same_length(left, right);
  return L::filled(op, left, L::Rows{}, right, L::Rows{}, columnar::column_len(left), fill, std::move(buffer));
}

std::vector<std::vector<double>> touched_result_buffers(std::span<const std::uint8_t> wanted, std::uint64_t rows) {
  std::vector<std::vector<double>> buffers(wanted.size());
  if (rows == 0) return buffers;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (wanted[i] != 0) buffers[i] = dot::zeroed_f64_vector(rows);
  return buffers;
}

types::Scalar scalar_pair_op(const types::Scalar& left, const types::Scalar& right, ArithOp op) {
  namespace L = aligned_kernels_local;
  const auto a = types::scalar_to_number(left), b = types::scalar_to_number(right);
  if (a && b) return types::Scalar::float64(L::apply(op, *a, *b));
  const double x = L::apply(op, a.value_or(L::kNaN), b.value_or(L::kNaN));
  return x == x ? types::Scalar::float64(x) : types::Scalar::null(types::NullKind::NaN);
}

types::Scalar scalar_pair_op_fill(const types::Scalar& left, const types::Scalar& right, ArithOp op, double fill) {
  namespace L = aligned_kernels_local;
  if (op == ArithOp::pow) QV_PANIC("aligned fill kernels have no pow");
  const bool lm = left.is_missing(), rm = right.is_missing();
  if (lm && rm) return types::Scalar::null(types::NullKind::NaN);
  const auto a = lm ? std::optional<double>(fill) : types::scalar_to_number(left);
  const auto b = rm ? std::optional<double>(fill) : types::scalar_to_number(right);
  if (!a || !b) return types::Scalar::null(types::NullKind::NaN);
  return types::Scalar::float64(L::apply(op, *a, *b));
}

}  // namespace qv::frame
