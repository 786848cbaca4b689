#include "frame/missing/valid_index.h"

#include <cmath>
#include <cstdint>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace valid_index_local {

// Whether row r of the column holds a value: the validity bit, and for floats not NaN.
class vi_PresentTest {
 public:
  explicit vi_PresentTest(const Column& column)
      : column_(column), f64_(columnar::column_f64_with_validity(column)), typed_mask_only_(mask_only(column)) {}
  bool operator()(std::uint64_t r) const {
    if (f64_) {
      return columnar::validity_is_valid(*f64_->validity, r) && !std::isnan(f64_->values[r]);
    }
    if (!columnar::validity_is_valid(column_.validity(), r)) return false;
    // Integers and bools are missing only through the mask; other kinds may hold a NaT or
    // a missing object value behind a set bit.
    if (typed_mask_only_) return true;
    const types::Scalar* v = columnar::column_value_at(column_, r);
    return v != nullptr && !v->is_missing();
  }

 private:
  static bool mask_only(const Column& column) {
    using types::DTypeKind;
    const types::DType& d = column.dtype();
    return d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Bool) ||
           d.is(DTypeKind::BoolNullable);
  }

  const Column& column_;
  std::optional<columnar::F64WithValidity> f64_;
  bool typed_mask_only_;
};

// The first (forward) or last row any column holds a value in; each column scans only
// up to the best row found so far.
std::optional<std::uint64_t> vi_valid_row(const DataFrame& frame, bool forward) {
  const std::uint64_t rows = frame_row_count(frame);
  const std::uint64_t width = frame_shape(frame).second;
  std::optional<std::uint64_t> best;
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    const vi_PresentTest present(*column);
    if (forward) {
      const std::uint64_t end = best ? *best : rows;
      for (std::uint64_t r = 0; r < end; ++r) {
        if (present(r)) {
          best = r;
          break;
        }
      }
    } else {
      const std::uint64_t stop = best ? *best + 1 : 0;
      for (std::uint64_t r = rows; r > stop; --r) {
        if (present(r - 1)) {
          best = r - 1;
          break;
        }
      }
    }
  }
  return best;
}

}  // namespace valid_index_local
}  // namespace

std::optional<IndexLabel> frame_first_valid_index(const DataFrame& frame) {
  const auto row = valid_index_local::vi_valid_row(frame, true);
  if (!row) return std::nullopt;
  return frame.index.labels().label_at(*row);
}

std::optional<IndexLabel> frame_last_valid_index(const DataFrame& frame) {
  const auto row = valid_index_local::vi_valid_row(frame, false);
  if (!row) return std::nullopt;
  return frame.index.labels().label_at(*row);
}

}  // namespace qv::frame
