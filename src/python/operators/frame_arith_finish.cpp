// What a DataFrame arithmetic result gets back after the engine computed it: the numpy
// widths of its inputs, integer dtypes for results of boolean columns, and the left
// frame's row MultiIndex.
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/series.h"
#include "frame/model/set_columns.h"
#include "python/errors/py_errors.h"
#include "python/operators/frame_operators.h"
#include "python/operators/integer_powers.h"
#include "python/operators/narrow_width.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_arith_finish_local {

using frame::DataFrame;
using types::DTypeKind;
using types::NarrowWidth;

enum class Kind { Bool, Signed, Unsigned, Float };
struct WidthClass {
  Kind kind;
  int bits;
};

bool is_bool_dtype(const types::DType& d) { return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable); }
bool is_int_dtype(const types::DType& d) { return d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable); }
bool is_float_dtype(const types::DType& d) { return d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable); }

std::optional<WidthClass> width_class(const columnar::Column& c) {
  const types::DType& d = c.dtype();
  if (const auto w = c.narrow_width()) {
    if (is_int_dtype(d)) {
      switch (*w) {
        case NarrowWidth::Int8: return WidthClass{Kind::Signed, 8};
        case NarrowWidth::Int16: return WidthClass{Kind::Signed, 16};
        case NarrowWidth::Int32: return WidthClass{Kind::Signed, 32};
        case NarrowWidth::UInt8: return WidthClass{Kind::Unsigned, 8};
        case NarrowWidth::UInt16: return WidthClass{Kind::Unsigned, 16};
        case NarrowWidth::UInt32: return WidthClass{Kind::Unsigned, 32};
        case NarrowWidth::UInt64: return WidthClass{Kind::Unsigned, 64};
        case NarrowWidth::Float32: return std::nullopt;
      }
    }
    if (is_float_dtype(d) && *w == NarrowWidth::Float32) return WidthClass{Kind::Float, 32};
    return std::nullopt;
  }
  if (is_bool_dtype(d)) return WidthClass{Kind::Bool, 8};
  if (is_int_dtype(d)) return WidthClass{Kind::Signed, 64};
  if (is_float_dtype(d)) return WidthClass{Kind::Float, 64};
  return std::nullopt;
}

// numpy's promotion of two width classes.
WidthClass promote(WidthClass l, WidthClass r) {
  if (l.kind == Kind::Bool) return r;
  if (r.kind == Kind::Bool) return l;
  if (l.kind == r.kind) return {l.kind, std::max(l.bits, r.bits)};
  if (l.kind == Kind::Float || r.kind == Kind::Float) {
    const WidthClass f = l.kind == Kind::Float ? l : r;
    const WidthClass i = l.kind == Kind::Float ? r : l;
    return i.bits <= 16 ? f : WidthClass{Kind::Float, 64};
  }
  const WidthClass u = l.kind == Kind::Unsigned ? l : r;
  const WidthClass s = l.kind == Kind::Unsigned ? r : l;
  if (s.bits > u.bits) return s;
  if (u.bits < 64) return {Kind::Signed, u.bits * 2};
  return {Kind::Float, 64};
}

std::optional<NarrowWidth> storage_code(WidthClass c) {
  switch (c.kind) {
    case Kind::Signed:
      if (c.bits == 8) return NarrowWidth::Int8;
      if (c.bits == 16) return NarrowWidth::Int16;
      if (c.bits == 32) return NarrowWidth::Int32;
      return std::nullopt;
    case Kind::Unsigned:
      if (c.bits == 8) return NarrowWidth::UInt8;
      if (c.bits == 16) return NarrowWidth::UInt16;
      if (c.bits == 32) return NarrowWidth::UInt32;
      return NarrowWidth::UInt64;
    case Kind::Float:
      if (c.bits == 32) return NarrowWidth::Float32;
      return std::nullopt;
    case Kind::Bool:
      return std::nullopt;
  }
  return std::nullopt;
}

bool any_storage_code(const DataFrame& frame) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c != nullptr && c->narrow_width()) return true;
  }
  return false;
}

// Recasts every result column at a position where `wanted(i)` holds.
template <class Wanted>
DataFrame recast_positions(DataFrame result, bool to_int64, Wanted&& wanted) {
  const std::uint64_t n = frame::frame_shape(result).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!wanted(i)) continue;
    const columnar::Column* got = frame::frame_column_at(result, i);
    if (got == nullptr) continue;
    columnar::Column cast = integer_column(to_int64, *got);
    result = with_engine_errors([&] { return frame::frame_isetitem(result, i, std::move(cast)); });
  }
  return result;
}

}  // namespace frame_arith_finish_local
}  // namespace

frame::DataFrame restore_frame_column_widths(frame::DataFrame result, const frame::DataFrame& left,
                                             const frame::DataFrame& right, bool true_division) {
  using namespace frame_arith_finish_local;
  if (!any_storage_code(left) && !any_storage_code(right)) return result;
  const frame::NameList names = frame::frame_column_names_owned(result);
  // Repeated names can only be told apart by position, which holds when all three frames
  // list the same names.
  const bool positional = names == frame::frame_column_names_owned(left) &&
                          names == frame::frame_column_names_owned(right);
  std::vector<columnar::Column> columns;
  columns.reserve(names.size());
  for (std::uint64_t k = 0; k < names.size(); ++k) {
    const columnar::Column* got = frame::frame_column_at(result, k);
    if (got == nullptr) raise_index_error("column position");
    const columnar::Column* l = positional ? frame::frame_column_at(left, k) : frame::frame_column(left, names[k]);
    const columnar::Column* r = positional ? frame::frame_column_at(right, k) : frame::frame_column(right, names[k]);
    const std::optional<WidthClass> lc = l ? width_class(*l) : std::nullopt;
    const std::optional<WidthClass> rc = r ? width_class(*r) : std::nullopt;
    if (!lc || !rc) {
      columns.push_back(*got);
      continue;
    }
    WidthClass target = promote(*lc, *rc);
    if (true_division) target = {Kind::Float, target.kind == Kind::Float ? target.bits : 64};
    frame::Series column = with_engine_errors(
        [&] { return frame::series_new_named_str(names[k], frame::index_clone(result.index), *got); });
    columns.push_back(restore_narrow_width(std::move(column), storage_code(target)).values);
  }
  return with_engine_errors([&] { return frame::frame_with_columns(result, std::move(columns)); });
}

frame::DataFrame retype_bool_pair_columns(frame::DataFrame result, const frame::DataFrame& left,
                                          const frame::DataFrame& right) {
  using namespace frame_arith_finish_local;
  return recast_positions(std::move(result), false, [&](std::uint64_t i) {
    const columnar::Column* l = frame::frame_column_at(left, i);
    const columnar::Column* r = frame::frame_column_at(right, i);
    return l && r && is_bool_dtype(l->dtype()) && is_bool_dtype(r->dtype());
  });
}

frame::DataFrame retype_bool_columns(frame::DataFrame result, int code, const frame::DataFrame& frame) {
  using namespace frame_arith_finish_local;
  if (code == 2) return result;
  return recast_positions(std::move(result), code == 1, [&](std::uint64_t i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    return c && is_bool_dtype(c->dtype());
  });
}

frame::DataFrame restore_row_multiindex(frame::DataFrame result, const frame::DataFrame& left) {
  using namespace frame_arith_finish_local;
  if (!left.row_multiindex || result.row_multiindex) return result;
  const auto l = index::index_values_slice(left.index);
  const auto r = index::index_values_slice(result.index);
  if (l.size() != r.size()) return result;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (!types::label_eq(l[i], r[i])) return result;
  }
  return with_engine_errors([&] { return frame::frame_with_row_multiindex(std::move(result), left.row_multiindex); });
}

}  // namespace qv::py
