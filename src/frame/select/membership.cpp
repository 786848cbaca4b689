#include "frame/select/membership.h"

#include <absl/container/flat_hash_set.h>

#include <optional>
#include <string_view>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/series_utils.h"
#include "frame/select/isin_kernels.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace membership_local {

using types::Scalar;
using types::ScalarTag;
using TextNeedles = absl::flat_hash_set<std::string_view, NeedleTextHash, NeedleTextEq>;

Series mb_bool_series(const Series& series, std::vector<std::uint8_t> flags) {
  return series_new(index::label_name_clone(series.name), index_clone(series.index),
                    columnar::column_from_bool_vec(std::move(flags)));
}

bool mb_all_int64(std::span<const Scalar> needles) {
  for (const Scalar& n : needles) {
    if (!n.is(ScalarTag::Int64)) return false;
  }
  return true;
}

// The Utf8 needles, borrowed from the list.
TextNeedles mb_text_needles(std::span<const Scalar> needles) {
  TextNeedles texts;
  for (const Scalar& n : needles) {
    if (n.is(ScalarTag::Utf8)) texts.insert(std::string_view(n.as_utf8()));
  }
  return texts;
}

// Texts not held contiguously: equal short lengths compare as 128-bit numbers.
std::vector<std::uint8_t> mb_loose_text_flags(std::span<const Scalar> values, std::span<const Scalar> needles) {
  const std::uint64_t n = values.size();
  std::vector<std::uint8_t> out(n, 0);
  const std::uint64_t length = n == 0 ? 0 : values[0].as_utf8().size();
  bool same_short = length >= 1 && length <= 16;
  for (std::uint64_t i = 0; same_short && i < n; ++i) same_short = values[i].as_utf8().size() == length;
  if (same_short) {
    ShortTextKeys keys;
    for (const Scalar& needle : needles) {
      if (needle.is(ScalarTag::Utf8) && needle.as_utf8().size() == length) keys.insert(short_text_key(needle.as_utf8()));
    }
    for (std::uint64_t i = 0; i < n; ++i) out[i] = keys.contains(short_text_key(values[i].as_utf8())) ? 1 : 0;
    return out;
  }
  const TextNeedles texts = mb_text_needles(needles);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = texts.contains(std::string_view(values[i].as_utf8())) ? 1 : 0;
  return out;
}

// The typed paths in front of the general rule; none when no typed path applies.
std::optional<std::vector<std::uint8_t>> mb_typed_flags(const Column& values, std::span<const Scalar> needles,
                                                        const DenseInt64Needles* dense) {
  if (const auto ints = columnar::column_i64_slice(values)) {
    std::vector<std::uint8_t> out(ints->size(), 0);
    if (dense != nullptr) {
      isin_dense_int64_rows(*ints, *dense, out);
      return out;
    }
    if (!needles.empty() && mb_all_int64(needles)) {
      const std::vector<std::int64_t> list = int64_needle_list(needles);
      isin_hashed_int64_rows(*ints, int64_needle_table(list), out);
      return out;
    }
  }
  if (const auto view = columnar::column_utf8_view(values)) {
    const TextNeedles texts = mb_text_needles(needles);
    const std::uint64_t n = view->rows();
    std::vector<std::uint8_t> out(n, 0);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t start = view->offsets[i];
      const std::uint64_t end = view->offsets[i + 1];
      QV_CHECK(start <= end && end <= view->bytes.size(), "text offsets in bounds");
      out[i] = texts.contains(std::string_view(view->bytes.data() + start, end - start)) ? 1 : 0;
    }
    return out;
  }
  if (column_is_all_text(values)) return mb_loose_text_flags(columnar::column_values(values), needles);
  return std::nullopt;
}

// A frame of Bool columns over the frame's rows and column labels.
DataFrame mb_isin_frame(const DataFrame& frame, std::vector<Column> columns, bool keep_column_multiindex) {
  NameList names = frame_column_names_owned(frame);
  QV_CHECK(names.size() == columns.size(), "one membership column per column");
  return DataFrame{index_clone(frame.index),
                   std::nullopt,
                   column_store_from_parts(column_store_from_iter(names, std::move(columns))),
                   column_labels_clone(frame.columns),
                   keep_column_multiindex ? copy_multiindex(frame.column_multiindex) : std::nullopt,
                   frame.allows_duplicate_labels};
}

// Serial below the size gate, else columns claimed one at a time by the workers.
template <class Work>
std::vector<Column> mb_map_columns(const DataFrame& frame, std::uint64_t columns, const Work& work) {
  const std::uint64_t workers =
      columnar::column_fan_out_workers(columns, index::index_len(frame.index), kIsinParallelCells);
  if (workers < 2) {
    std::vector<Column> out;
    out.reserve(columns);
    for (std::uint64_t i = 0; i < columns; ++i) out.push_back(work(i));
    return out;
  }
  return columnar::par_column_map_scope(workers, columns, work, columnar::column_fan_out::kByPosition);
}

}  // namespace membership_local
}  // namespace

using namespace membership_local;

std::vector<std::int64_t> int64_needle_list(std::span<const types::Scalar> needles) {
  std::vector<std::int64_t> out;
  out.reserve(needles.size());
  for (const Scalar& n : needles) {
    if (!n.is(ScalarTag::Int64)) QV_PANIC("internal error: entered unreachable code: gated to all-Int64 needles");
    out.push_back(n.as_int64());
  }
  return out;
}

types::Scalar nullable_bool_row(bool source_missing, bool result, bool propagate_missing) {
  if (propagate_missing && source_missing) return Scalar::null();
  return Scalar::boolean(result);
}

Series nullable_bool_result(const Series& source, Series result, bool propagate_missing) {
  if (!types::dtype_is_nullable(source.values.dtype())) return result;
  const std::uint64_t n = columnar::column_len(result.values);
  const auto flags = columnar::column_bool_slice(result.values);
  QV_CHECK(flags.has_value() && flags->size() == n, "membership result is a Bool column");
  const std::span<const Scalar> values = columnar::column_values(source.values);
  QV_CHECK(values.size() == n, "source and result have one length");
  std::vector<Scalar> rows;
  rows.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    rows.push_back(nullable_bool_row(values[i].is_missing(), (*flags)[i] != 0, propagate_missing));
  }
  result.values = columnar::column_new(types::DType(types::DTypeKind::BoolNullable), std::move(rows));
  return result;
}

Series series_isin(const Series& series, std::span<const types::Scalar> needles) {
  if (index::index_len(series.index) == 0) {
    return nullable_bool_result(series, mb_bool_series(series, {}), false);
  }
  // Categories are tested by their values, not their codes.
  if (series.categorical) return series_isin(series_decode_categories(series), needles);
  const std::optional<DenseInt64Needles> dense = dense_int64_needles(needles);
  const DenseInt64Needles* dense_ptr = dense ? &*dense : nullptr;
  if (auto flags = mb_typed_flags(series.values, needles, dense_ptr)) {
    return nullable_bool_result(series, mb_bool_series(series, std::move(*flags)), false);
  }
  const NeedleSet set = needle_set_from_scalars(needles);
  Series result = series_new(index::label_name_clone(series.name), index_clone(series.index),
                             column_isin(series.values, set, dense_ptr));
  return nullable_bool_result(series, std::move(result), false);
}

Column isin_column_step(const DataFrame& frame, std::uint64_t position, const NeedleSet& set,
                        const DenseInt64Needles* dense) {
  const Column* column = frame_column_at(frame, position);
  QV_CHECK(column != nullptr, "column in bounds");
  return column_isin(*column, set, dense);
}

std::vector<Column> isin_columns_serial(const DataFrame& frame, const NeedleSet& set,
                                        const DenseInt64Needles* dense) {
  const std::uint64_t n = column_store_len(frame.store);
  std::vector<Column> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(isin_column_step(frame, i, set, dense));
  return out;
}

DataFrame frame_isin_values(const DataFrame& frame, std::span<const types::Scalar> needles) {
  const NeedleSet set = needle_set_from_scalars(needles);
  const std::optional<DenseInt64Needles> dense = dense_int64_needles(needles);
  const DenseInt64Needles* dense_ptr = dense ? &*dense : nullptr;
  const std::uint64_t n = column_store_len(frame.store);
  const std::uint64_t workers = columnar::column_fan_out_workers(n, index::index_len(frame.index), kIsinParallelCells);
  std::vector<Column> columns =
      workers < 2 ? isin_columns_serial(frame, set, dense_ptr)
                  : columnar::par_column_map_scope(
                        workers, n,
                        [&](std::uint64_t i) { return isin_column_step(frame, i, set, dense_ptr); },
                        columnar::column_fan_out::kByPosition);
  return mb_isin_frame(frame, std::move(columns), true);
}

DataFrame frame_isin_dict(const DataFrame& frame, const IsinNeedleMap& needles) {
  const NameList names = frame_column_names_owned(frame);
  const auto isin_dict_column = [&](std::uint64_t i) {
    const Column* column = frame_column_at(frame, i);
    QV_CHECK(column != nullptr && i < names.size(), "column in bounds");
    const auto found = needles.find(names[i]);
    if (found == needles.end()) {
      return columnar::column_from_bool_vec(std::vector<std::uint8_t>(columnar::column_len(*column), 0));
    }
    const NeedleSet set = needle_set_from_scalars(found->second);
    const std::optional<DenseInt64Needles> dense = dense_int64_needles(found->second);
    return column_isin(*column, set, dense ? &*dense : nullptr);
  };
  return mb_isin_frame(frame, mb_map_columns(frame, column_store_len(frame.store), isin_dict_column), false);
}

}  // namespace qv::frame
