#include "io/read_frame_helpers.h"

#include <cmath>
#include <limits>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "index/index_build.h"
#include "io/io_error.h"
#include "types/error.h"
#include "types/float_text.h"
#include "types/scalar_display.h"
#include "types/scalar_parse.h"
#include "types/time_text.h"

namespace qv::io {

bool is_default_na_text(std::string_view f) {
  // Switch on the length first: this runs once per field on the fast readers.
  switch (f.size()) {
    case 0: return true;
    case 2: return f == "NA";
    case 3:
      return f == "#NA" || f == "N/A" || f == "NaN" || f == "n/a" || f == "nan";
    case 4:
      return f == "#N/A" || f == "-NaN" || f == "-nan" || f == "<NA>" || f == "NULL" || f == "None" ||
             f == "null";
    case 6: return f == "1.#IND";
    case 7: return f == "-1.#IND" || f == "1.#QNAN";
    case 8: return f == "#N/A N/A" || f == "-1.#QNAN";
    default: return false;
  }
}

std::optional<double> read_csv_float(std::string_view number, bool untrimmed) {
  const types::NumberParse quick = types::parse_signed_number_text(number);
  double value;
  if (quick.status == types::NumberParseStatus::Valid) {
    value = quick.value;
  } else if (quick.status == types::NumberParseStatus::NotANumber) {
    // Without a decision the standard reader can only accept inf, infinity or nan: other
    // texts (names, booleans) skip it.
    std::string_view word = number;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
    const char c = word.empty() ? '\0' : word.front();
    if (c != 'i' && c != 'I' && c != 'n' && c != 'N') return std::nullopt;
    const std::optional<double> full = types::read_standard_float(number);
    if (!full) return std::nullopt;
    value = *full;
  } else {
    return std::nullopt;  // a malformed or out-of-range number is no float
  }
  if (std::isnan(value) || (!std::isfinite(value) && !untrimmed)) return std::nullopt;
  return value;
}

types::Scalar default_csv_field_scalar(std::string_view field) {
  using types::Scalar;
  if (is_default_na_text(field)) return Scalar::null(types::NullKind::NaN);
  const std::string_view trimmed = types::trim_white_space(field);
  if (const auto i = types::parse_decimal_int64(trimmed)) return Scalar::int64(*i);
  if (const auto x = read_csv_float(trimmed, trimmed.size() == field.size())) return Scalar::float64(*x);
  if (types::equals_ignore_ascii_case(field, "true")) return Scalar::boolean(true);
  if (types::equals_ignore_ascii_case(field, "false")) return Scalar::boolean(false);
  return Scalar::utf8(std::string(field));
}

std::vector<std::string> header_column_names(const std::vector<std::string_view>& fields) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    names.push_back(fields[i].empty() ? fmt::format("Unnamed: {}", i) : std::string(fields[i]));
  }
  dedupe_column_names(names);
  return names;
}

void dedupe_column_names(std::vector<std::string>& names) {
  const absl::flat_hash_set<std::string> given(names.begin(), names.end());
  if (given.size() == names.size()) return;
  absl::flat_hash_map<std::string, std::uint64_t> seen;
  absl::flat_hash_set<std::string> produced;
  for (std::string& name : names) {
    std::uint64_t& count = seen[name];
    if (count > 0) {
      std::uint64_t k = count;
      std::string candidate = fmt::format("{}.{}", name, k);
      while (given.contains(candidate) || produced.contains(candidate)) {
        ++k;
        candidate = fmt::format("{}.{}", name, k);
      }
      count = k + 1;
      name = std::move(candidate);
    } else {
      count = 1;
    }
    produced.insert(name);
  }
}

void check_usecols_present(const std::vector<std::string>& names, const std::vector<std::string>& usecols) {
  const absl::flat_hash_set<std::string_view> present(names.begin(), names.end());
  std::vector<std::string> missing;
  for (const std::string& name : usecols) {
    if (!present.contains(name)) missing.push_back(name);
  }
  if (!missing.empty()) throw IoError::usecols_missing(missing);
}

void check_duplicate_names(const std::vector<std::string>& names) {
  absl::flat_hash_set<std::string_view> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) throw IoError::duplicate_column_name(name);
  }
}

types::IndexLabel csv_value_to_index_label(const types::Scalar& value) {
  using types::IndexLabel;
  using types::ScalarTag;
  constexpr const char* kNaT = "<NaT>";
  switch (value.tag()) {
    case ScalarTag::Null: return IndexLabel::null(value.null_kind());
    case ScalarTag::Bool: return IndexLabel::utf8(value.as_bool() ? "True" : "False");
    case ScalarTag::Int64: return IndexLabel::int64(value.as_int64());
    case ScalarTag::Float64: return IndexLabel::utf8(types::float_display_text(value.as_f64()));
    case ScalarTag::Utf8: return IndexLabel::utf8(value.as_utf8());
    case ScalarTag::Timedelta64: {
      const std::int64_t ns = value.as_timedelta_ns();
      return IndexLabel::utf8(ns == types::kNaT ? kNaT : types::format_timedelta_ns(ns));
    }
    case ScalarTag::Datetime64: {
      const std::int64_t ns = value.as_datetime_ns();
      return IndexLabel::utf8(ns == types::kNaT ? kNaT : types::format_datetime_ns(ns));
    }
    case ScalarTag::Period: {
      const types::PeriodValue& p = value.as_period();
      return IndexLabel::utf8(p.ordinal == types::kNaT ? kNaT : types::format_period_text(p));
    }
    case ScalarTag::Interval: return IndexLabel::utf8(types::interval_display(value.as_interval()));
    case ScalarTag::Object: return IndexLabel::object(value.as_object());
  }
  QV_PANIC("scalar tag in range");
}

index::Index index_from_labels_or_range(std::optional<std::vector<types::IndexLabel>> labels, std::uint64_t rows) {
  if (labels) return index::index_new(std::move(*labels));
  if (rows > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    QV_PANIC("CSV row count must be non-negative");
  }
  return index::default_range_index(static_cast<std::int64_t>(rows));
}

frame::DataFrame assemble_read_frame(index::Index index, frame::ColumnMap columns,
                                     const std::vector<std::string>& names) {
  try {
    return frame::frame_new_plain(std::move(index), std::move(columns), names);
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw IoError::of(IoError::Kind::Frame, e.message());
  }
}

frame::DataFrame assemble_empty_frame(index::Index index) {
  return assemble_read_frame(std::move(index), {}, {});
}

}  // namespace qv::io
