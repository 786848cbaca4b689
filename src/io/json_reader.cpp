#include "io/json_reader.h"

#include <cmath>
#include <string>
#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/reshape/reshape_axes.h"
#include "io/io_error.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace json_reader_local {

// The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; sets `integral`
// when there is neither a fraction nor an exponent.
bool is_json_number_text(std::string_view t, bool& integral) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  auto digit = [&](std::size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
  if (i < n && t[i] == '-') ++i;
  if (!digit(i)) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  integral = true;
  if (i < n && t[i] == '.') {
    integral = false;
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

constexpr std::string_view kIndexLevelPrefix = "__index_level_";

}  // namespace json_reader_local
}  // namespace

std::optional<types::Scalar> json_number_text_scalar(std::string_view text) {
  bool integral = false;
  if (!json_reader_local::is_json_number_text(text, integral)) return std::nullopt;
  if (integral) {
    if (std::optional<std::int64_t> v = types::parse_decimal_int64(text)) return types::Scalar::int64(*v);
  }
  // Integers past the int64 range read as the nearest float, like the value tree does.
  std::optional<double> x = types::read_standard_float(text);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return types::Scalar::float64(*x);
}

columnar::Column json_column_from_scalars(std::vector<types::Scalar> values) {
  using types::ScalarTag;
  bool numeric = !values.empty();
  bool float_or_missing = false;
  for (const types::Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null:
      case ScalarTag::Float64:
        float_or_missing = true;
        break;
      case ScalarTag::Bool:
      case ScalarTag::Int64:
        break;
      default:
        numeric = false;
        break;
    }
    if (!numeric) break;
  }
  try {
    if (numeric && float_or_missing) {
      for (types::Scalar& v : values) {
        switch (v.tag()) {
          case ScalarTag::Null:
            v = types::Scalar::null(types::NullKind::NaN);
            break;
          case ScalarTag::Bool:
            v = types::Scalar::float64(v.as_bool() ? 1.0 : 0.0);
            break;
          case ScalarTag::Int64:
            v = types::Scalar::float64(static_cast<double>(v.as_int64()));
            break;
          default:
            break;
        }
      }
      return columnar::column_new(types::DType(types::DTypeKind::Float64), std::move(values));
    }
    return columnar::column_from_scalars(std::move(values));
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw IoError::of(IoError::Kind::Column, e.message());
  }
}

frame::DataFrame restore_index_levels(frame::DataFrame frame) {
  std::vector<std::string> keys;
  for (std::string_view name : frame::frame_column_names(frame)) {
    if (name != std::string(json_reader_local::kIndexLevelPrefix) + std::to_string(keys.size())) break;
    keys.emplace_back(name);
  }
  if (keys.size() < 2) return frame;
  try {
    return frame::frame_set_index(std::move(frame), std::move(keys), true, "|");
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw IoError::of(IoError::Kind::Frame, e.message());
  }
}

frame::DataFrame read_json_frame(std::string_view, JsonOrient) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
