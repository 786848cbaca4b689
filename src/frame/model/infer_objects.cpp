#include "frame/model/infer_objects.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_convert.h"

namespace qv::frame {

using types::DTypeKind;
using types::NarrowWidth;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {

bool is_object_column(const Column& column) { return column.dtype().is(DTypeKind::Utf8) && !column.utf8_flag(); }

// Tallies of the non-missing values, by kind.
struct ValueKinds {
  std::size_t present = 0;
  std::size_t missing = 0;
  std::size_t ints = 0;
  std::size_t floats = 0;
  std::size_t bools = 0;
  std::size_t texts = 0;
  std::size_t datetimes = 0;
  std::size_t timedeltas = 0;
  bool all_integral = true;
};

ValueKinds tally(std::span<const Scalar> values) {
  ValueKinds k;
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      ++k.missing;
      continue;
    }
    ++k.present;
    switch (v.tag()) {
      case ScalarTag::Int64:
        ++k.ints;
        break;
      case ScalarTag::Float64: {
        ++k.floats;
        const double x = v.as_f64();
        if (!std::isfinite(x) || std::trunc(x) != x) k.all_integral = false;
        break;
      }
      case ScalarTag::Bool:
        ++k.bools;
        break;
      case ScalarTag::Utf8:
        ++k.texts;
        k.all_integral = false;
        break;
      case ScalarTag::Datetime64:
        ++k.datetimes;
        k.all_integral = false;
        break;
      case ScalarTag::Timedelta64:
        ++k.timedeltas;
        k.all_integral = false;
        break;
      default:
        k.all_integral = false;
        break;
    }
  }
  return k;
}

std::string_view kind_name(const ValueKinds& k) {
  if (k.present == 0) return "mixed";
  if (k.texts == k.present) return "string";
  if (k.bools == k.present) return "boolean";
  if (k.ints == k.present) return "integer";
  if (k.ints + k.floats == k.present) return "mixed-integer-float";
  return "mixed";
}

}  // namespace

ConvertDtypesFlags ConvertDtypesFlags::from_word(std::uint64_t word) {
  auto byte = [word](int i) { return ((word >> (8 * i)) & 0xFFu) != 0; };
  return ConvertDtypesFlags{byte(0), byte(1), byte(2), byte(3), byte(4)};
}

std::uint64_t ConvertDtypesFlags::to_word() const {
  return std::uint64_t{infer_objects} | std::uint64_t{convert_string} << 8 | std::uint64_t{convert_integer} << 16 |
         std::uint64_t{convert_boolean} << 24 | std::uint64_t{convert_floating} << 32;
}

std::optional<Column> column_infer_objects(const Column& column) {
  if (!is_object_column(column) || column.categories() != nullptr) return std::nullopt;
  const auto values = columnar::column_values(column);
  const ValueKinds k = tally(values);
  if (k.present == 0) return std::nullopt;

  std::vector<Scalar> out;
  const bool keep_as_is = (k.ints == k.present && k.missing == 0) || (k.bools == k.present && k.missing == 0) ||
                          k.datetimes == k.present || k.timedeltas == k.present;
  if (keep_as_is) {
    out.assign(values.begin(), values.end());
  } else if (k.ints + k.floats == k.present) {
    out.reserve(values.size());
    for (const Scalar& v : values) {
      if (v.is_missing()) {
        out.push_back(Scalar::null(NullKind::NaN));
      } else if (v.is(ScalarTag::Int64)) {
        out.push_back(Scalar::float64(static_cast<double>(v.as_int64())));
      } else {
        out.push_back(v);
      }
    }
  } else {
    return std::nullopt;
  }
  Column built = columnar::column_from_scalars(std::move(out));
  if (built.dtype().is(DTypeKind::Utf8)) return std::nullopt;
  return built;
}

Column column_convert_dtypes(const Column& input, ConvertDtypesFlags flags) {
  std::optional<Column> inferred;
  if (flags.infer_objects) inferred = column_infer_objects(input);
  const Column& column = inferred ? *inferred : input;

  const types::DType& dtype = column.dtype();
  const bool is_bool = dtype.is(DTypeKind::Bool);
  const bool bool_has_missing = is_bool && columnar::column_has_nulls(column);
  const bool is_int = dtype.is(DTypeKind::Int64);
  const bool is_float = dtype.is(DTypeKind::Float64) || (is_bool && !bool_has_missing);
  const bool is_object = is_object_column(column) || bool_has_missing;
  const bool bool_without_missing = is_bool && !bool_has_missing;
  if (!is_int && !is_float && !is_object) return columnar::column_clone(column);

  const auto values = columnar::column_values(column);
  const ValueKinds k = tally(values);
  std::string_view kind;
  if (is_object) {
    kind = kind_name(k);
    if (kind == "mixed-integer-float" && !flags.infer_objects) kind = "";
  }
  const bool all_integral = k.present == k.ints + k.floats + k.bools && k.all_integral;
  const bool to_string = flags.convert_string && kind == "string";
  const bool mixed_int_float = kind == "mixed-integer-float";

  std::optional<DTypeKind> target;
  if (flags.convert_integer) {
    if (is_int || (is_float && all_integral)) {
      target = DTypeKind::Int64Nullable;
    } else if (kind == "integer" && flags.infer_objects) {
      target = DTypeKind::Int64Nullable;
    } else if (is_float) {
      if (flags.convert_floating) target = DTypeKind::Float64Nullable;
    } else if (flags.convert_floating && mixed_int_float) {
      target = DTypeKind::Float64Nullable;
    }
  } else if (is_float) {
    if (flags.convert_floating) target = DTypeKind::Float64Nullable;
  } else if (flags.convert_floating && mixed_int_float) {
    target = DTypeKind::Float64Nullable;
  }
  if (flags.convert_boolean && (bool_without_missing || kind == "boolean")) target = DTypeKind::BoolNullable;

  if (to_string) {
    std::vector<Scalar> copy(values.begin(), values.end());
    return columnar::column_with_utf8_flag(columnar::column_new(DTypeKind::Utf8, std::move(copy)));
  }
  if (!target) return columnar::column_clone(column);
  if (const auto tag = column.narrow_width()) {
    if (*target == DTypeKind::Int64Nullable && is_int) {
      return column_to_array_kind(column, static_cast<std::uint8_t>(*tag), 1);
    }
    if (*target == DTypeKind::Float64Nullable && *tag == NarrowWidth::Float32) {
      return column_to_array_kind(column, static_cast<std::uint8_t>(*tag), 1);
    }
  }
  if (dtype.is(*target)) return columnar::column_clone(column);
  return columnar::column_astype(column, *target);
}

Series series_infer_objects(const Series& series) {
  std::optional<Column> inferred = column_infer_objects(series.values);
  if (!inferred) return series_clone(series);
  return series_new(series.name, index_clone(series.index), std::move(*inferred));
}

Series series_convert_dtypes(const Series& series, ConvertDtypesFlags flags) {
  Column converted = column_convert_dtypes(series.values, flags);
  return series_new(series.name, index_clone(series.index), std::move(converted));
}

}  // namespace qv::frame
