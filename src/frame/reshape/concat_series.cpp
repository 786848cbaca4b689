#include "frame/reshape/concat_series.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "columnar/gather/typed_concat.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_edit.h"
#include "index/multi_flatten.h"
#include "types/dtype_rules.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace concat_series_local {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;

std::uint64_t checked_total(std::span<const std::uint64_t> lens) {
  std::uint64_t total = 0;
  for (const std::uint64_t n : lens)
    if (__builtin_add_overflow(total, n, &total)) throw ConcatError(ErrorCategory::ValueError, "concat: too many rows");
  return total;
}

bool all_same_dtype(std::span<const Column* const> present) {
  for (const Column* c : present)
    if (!(columnar::column_dtype(*c) == columnar::column_dtype(*present.front()))) return false;
  return true;
}

// Block copies of same-typed pieces without missing values.
std::optional<Column> typed_join(std::span<const Column* const> present, std::uint64_t total) {
  const DType dtype = columnar::column_dtype(*present.front());
  if (dtype.is(DTypeKind::Float64) || dtype.is(DTypeKind::Datetime64)) return columnar::column_concat(present);
  for (const Column* c : present)
    if (columnar::column_has_nulls(*c)) return std::nullopt;
  if (dtype.is(DTypeKind::Int64)) {
    std::vector<std::int64_t> out;
    out.reserve(total);
    for (const Column* c : present) {
      const auto s = columnar::column_i64_slice(*c);
      if (!s) return std::nullopt;
      out.insert(out.end(), s->begin(), s->end());
    }
    return columnar::column_from_i64_vec(std::move(out));
  }
  if (dtype.is(DTypeKind::Bool)) {
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (const Column* c : present) {
      const auto s = columnar::column_bool_slice(*c);
      if (!s) return std::nullopt;
      out.insert(out.end(), s->begin(), s->end());
    }
    return columnar::column_from_bool_vec(std::move(out));
  }
  if (dtype.is(DTypeKind::Utf8)) {
    std::vector<columnar::Utf8View> views;
    std::uint64_t bytes = 0;
    for (const Column* c : present) {
      if (columnar::column_utf8_has_non_text(*c)) return std::nullopt;
      auto v = columnar::column_utf8_view(*c);
      if (!v) return std::nullopt;
      bytes += v->offsets.empty() ? 0 : v->offsets.back() - v->offsets.front();
      views.push_back(*v);
    }
    std::vector<char> buf;
    buf.reserve(bytes);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(total + 1);
    offsets.push_back(0);
    for (const auto& v : views) {
      if (v.offsets.empty()) continue;
      const std::uint64_t first = v.offsets.front();
      const std::uint64_t base = buf.size();
      buf.insert(buf.end(), v.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                 v.bytes.begin() + static_cast<std::ptrdiff_t>(v.offsets.back()));
      for (std::size_t i = 1; i < v.offsets.size(); ++i) offsets.push_back(base + (v.offsets[i] - first));
    }
    return columnar::column_from_engine_utf8(std::move(buf), std::move(offsets));
  }
  return std::nullopt;
}

// Int64 and Float64 pieces without missing values, some pieces absent: a Float64
// column with NaN in the absent rows.
std::optional<Column> numeric_fill_join(std::span<const Column* const> pieces, std::span<const std::uint64_t> lens,
                                        std::uint64_t total) {
  for (const Column* c : pieces) {
    if (!c) continue;
    const DType d = columnar::column_dtype(*c);
    if (!d.is(DTypeKind::Int64) && !d.is(DTypeKind::Float64)) return std::nullopt;
    if (columnar::column_has_nulls(*c)) return std::nullopt;
  }
  std::vector<double> out;
  out.reserve(total);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Column* c = pieces[i];
    if (!c) {
      out.insert(out.end(), lens[i], std::numeric_limits<double>::quiet_NaN());
    } else if (auto f = columnar::column_f64_slice(*c)) {
      out.insert(out.end(), f->begin(), f->end());
    } else if (auto n = columnar::column_i64_slice(*c)) {
      for (const std::int64_t x : *n) out.push_back(static_cast<double>(x));
    } else {
      return std::nullopt;
    }
  }
  return columnar::column_from_f64_vec(std::move(out));
}

// The dtype a piece's values stand for: a categorical piece counts as its categories'.
DType value_dtype(const Column& c) {
  const DType d = columnar::column_dtype(c);
  if (!d.is(DTypeKind::Categorical)) return d;
  if (const auto* meta = c.categories()) return types::infer_scalars_dtype(meta->categories);
  return DType(DTypeKind::Utf8);
}

bool is_plain_number(const DType& d) {
  return types::is_numeric_kind(d.kind()) && !d.is(DTypeKind::Bool) && !d.is(DTypeKind::BoolNullable);
}

// The dtype every piece fits in, or none for an object column.
std::optional<DType> joined_dtype(std::span<const Column* const> pieces) {
  bool any_absent = false, any_bool = false, any_number = false;
  std::optional<DType> acc;
  for (const Column* c : pieces) {
    if (!c) {
      any_absent = true;
      continue;
    }
    const DType d = value_dtype(*c);
    any_bool |= d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable);
    any_number |= is_plain_number(d);
    if (!acc) {
      acc = d;
      continue;
    }
    try {
      acc = types::common_dtype(*acc, d);
    } catch (const qv::Error&) {
      return std::nullopt;
    }
  }
  // Bools beside numbers stay bools: the column holds each piece's own values.
  if (any_bool && any_number) return std::nullopt;
  if (!acc) return DType(DTypeKind::Float64);
  if (any_absent) {
    if (acc->is(DTypeKind::Int64) || acc->is(DTypeKind::Null)) return DType(DTypeKind::Float64);
    if (acc->is(DTypeKind::Bool)) return std::nullopt;
  }
  return acc;
}

}  // namespace concat_series_local
}  // namespace

namespace concat_detail {

Column join_column_pieces(std::span<const Column* const> pieces, std::span<const std::uint64_t> lens) {
  namespace L = concat_series_local;
  const std::uint64_t total = L::checked_total(lens);
  std::vector<const Column*> present;
  for (const Column* c : pieces)
    if (c) present.push_back(c);
  if (present.empty()) {
    return columnar::column_from_f64_vec(std::vector<double>(total, std::numeric_limits<double>::quiet_NaN()));
  }
  const bool any_absent = present.size() != pieces.size();
  if (!any_absent && L::all_same_dtype(present)) {
    if (auto c = L::typed_join(present, total)) return std::move(*c);
  }
  if (any_absent) {
    if (auto c = L::numeric_fill_join(pieces, lens, total)) return std::move(*c);
  }
  const std::optional<types::DType> dtype = L::joined_dtype(pieces);
  std::vector<types::Scalar> values;
  values.reserve(total);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (const Column* c = pieces[i]) {
      const auto vs = columnar::column_values(*c);
      values.insert(values.end(), vs.begin(), vs.end());
    } else {
      const types::Scalar missing =
          dtype ? types::dtype_missing_scalar(*dtype) : types::Scalar::null(types::NullKind::NaN);
      values.insert(values.end(), lens[i], missing);
    }
  }
  if (!dtype) return columnar::column_object_from_scalars(std::move(values));
  return columnar::column_new(*dtype, std::move(values));
}

Index append_row_labels(std::span<const Index* const> indexes) {
  if (indexes.empty()) return index::default_range_index(0);
  std::uint64_t total = 0;
  bool all_int64 = true;
  for (const Index* ix : indexes) {
    total += index::index_len(*ix);
    all_int64 = all_int64 && ix->labels().is_int64_source();
  }
  Index out = [&] {
    if (all_int64) {
      std::vector<std::int64_t> values;
      values.reserve(total);
      for (const Index* ix : indexes) {
        // A range's labels are written from its run, never materialised on the piece.
        const index::IndexLabels& labels = ix->labels();
        const bool run = labels.source_as<index::UnitRangeSource>() != nullptr ||
                         labels.source_as<index::AffineRangeSource>() != nullptr;
        if (run && !index::index_int64_values_if_built(*ix)) {
          if (const auto span = index::index_affine_span(*ix)) {
            const std::uint64_t len = index::index_len(*ix);
            for (std::uint64_t i = 0; i < len; ++i) {
              values.push_back(span->start + static_cast<std::int64_t>(i) * span->step);
            }
            continue;
          }
        }
        const auto v = index::index_int64_values(*ix);
        values.insert(values.end(), v->begin(), v->end());
      }
      return index::index_from_int64_vec(std::move(values));
    }
    index::LabelVec labels;
    labels.reserve(total);
    for (const Index* ix : indexes) {
      const auto v = index::index_values_slice(*ix);
      labels.insert(labels.end(), v.begin(), v.end());
    }
    return index::index_inherit_dtype_hint(*indexes.front(), index::index_new(std::move(labels)));
  }();
  std::optional<LabelName> name = indexes.front()->name();
  std::optional<std::string> tz = indexes.front()->tz();
  for (const Index* ix : indexes) {
    if (name && !(ix->name() && index::label_name_eq(*name, *ix->name()))) name.reset();
    if (ix->tz() != tz) tz.reset();
  }
  out.set_name(std::move(name));
  out.set_tz(std::move(tz));
  return out;
}

std::optional<index::MultiIndex> append_row_multiindexes(std::span<const index::MultiIndex* const> multis) {
  if (multis.empty()) return std::nullopt;
  for (const index::MultiIndex* m : multis)
    if (!m || m->levels.size() != multis.front()->levels.size()) return std::nullopt;
  index::MultiIndex out = *multis.front();
  for (std::size_t i = 1; i < multis.size(); ++i) out = index::multiindex_append(out, *multis[i]);
  return out;
}

}  // namespace concat_detail

Series concat_series(std::span<const Series> pieces, bool ignore_index) {
  if (pieces.empty()) {
    return series_new_named_str("concat", index::default_range_index(0),
                                columnar::column_from_f64_vec(std::vector<double>{}));
  }
  std::vector<const Column*> columns;
  std::vector<std::uint64_t> lens;
  std::vector<const Index*> indexes;
  for (const Series& s : pieces) {
    columns.push_back(&s.values);
    lens.push_back(columnar::column_len(s.values));
    indexes.push_back(&s.index);
  }
  Column values = concat_detail::join_column_pieces(columns, lens);
  const std::uint64_t total = columnar::column_len(values);
  Index idx = ignore_index ? index::default_range_index(static_cast<std::int64_t>(total))
                           : concat_detail::append_row_labels(indexes);
  LabelName name = pieces.front().name;
  for (const Series& s : pieces)
    if (!index::label_name_eq(s.name, name)) name = LabelName{};
  return series_new(std::move(name), std::move(idx), std::move(values));
}

KeyedRowLabels concat_keyed_row_labels(std::span<const types::IndexLabel> keys, std::span<const PieceRowAxis> rows,
                                       const std::optional<std::vector<std::optional<index::LabelName>>>& names) {
  const auto level_count = [](const PieceRowAxis& r) -> std::size_t {
    return r.multiindex ? r.multiindex->levels.size() : 1;
  };
  const std::size_t levels = rows.empty() ? 1 : level_count(rows.front());
  for (const PieceRowAxis& r : rows) {
    if (level_count(r) != levels) {
      throw ConcatError(
          ErrorCategory::NotImplementedError,
          "concat(keys=...) of objects whose indexes have different numbers of levels is not supported by quorvin yet");
    }
  }
  if (names && names->size() != levels + 1) {
    throw ConcatError(ErrorCategory::NotImplementedError,
                     "concat(names=...) naming other than every key and index level is not supported by quorvin yet");
  }
  std::vector<index::LabelVec> arrays(levels + 1);
  for (std::size_t p = 0; p < rows.size() && p < keys.size(); ++p) {
    const PieceRowAxis& r = rows[p];
    const std::uint64_t n = index::index_len(*r.index);
    arrays[0].insert(arrays[0].end(), n, keys[p]);
    if (r.multiindex) {
      for (std::size_t j = 0; j < levels; ++j) {
        const auto& level = r.multiindex->levels[j];
        arrays[j + 1].insert(arrays[j + 1].end(), level.begin(), level.end());
      }
    } else {
      const auto v = index::index_values_slice(*r.index);
      arrays[1].insert(arrays[1].end(), v.begin(), v.end());
    }
  }
  index::LevelNames level_names(levels + 1);
  if (names) {
    level_names = *names;
  } else {
    for (std::size_t j = 0; j < levels; ++j) {
      std::optional<LabelName> common;
      bool agreed = true;
      for (std::size_t p = 0; p < rows.size(); ++p) {
        const PieceRowAxis& r = rows[p];
        const std::optional<LabelName> nm = r.multiindex ? r.multiindex->names[j] : r.index->name();
        if (p == 0) {
          common = nm;
        } else if (common.has_value() != nm.has_value() || (common && !index::label_name_eq(*common, *nm))) {
          agreed = false;
        }
      }
      if (agreed) level_names[j + 1] = common;
    }
  }
  index::MultiIndex mi = [&] {
    try {
      return index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(level_names));
    } catch (const qv::Error& e) {
      throw ConcatError(ErrorCategory::ValueError, e.message());
    }
  }();
  Index labels = index::multiindex_to_flat_index(mi, "|");
  return KeyedRowLabels{std::move(labels), std::move(mi)};
}

}  // namespace qv::frame
