#include "io/csv_dates.h"

#include <algorithm>
#include <limits>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "io/csv_datetime_convert.h"
#include "io/io_error.h"
#include "types/calendar.h"
#include "types/error.h"
#include "types/scalar_display.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace csv_dates_local {

std::optional<std::size_t> first_position(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool digits_at(std::string_view t, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

std::int64_t number_at(std::string_view t, std::size_t from, std::size_t count) {
  std::int64_t v = 0;
  for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (t[i] - '0');
  return v;
}

// Missing: Null of any kind, a NaN float, or NaT.
bool is_missing_value(const types::Scalar& v) { return v.is_missing(); }

// The raw texts as typed values: each field parsed by the general road's rules.
std::vector<types::Scalar> parse_raw_texts(const std::vector<std::string>& raw, const CsvReadOptions& options,
                                           const CsvTextSets& sets, const CsvTextSet& na_set) {
  std::vector<types::Scalar> out;
  out.reserve(raw.size());
  for (const std::string& text : raw) {
    out.push_back(parse_csv_field(text, options.na_filter, options.keep_default_na, na_set, sets.true_values,
                                  sets.false_values, options.decimal, options.thousands));
  }
  return out;
}

// A flagged column: straight from its raw texts when all are ISO dates or missing;
// otherwise typed as any column and converted like one.
void convert_flagged_column(CsvColumnCells& column, const CsvReadOptions& options, const CsvTextSets& sets,
                            const CsvTextSet& na_set) {
  std::vector<types::Scalar> fast;
  fast.reserve(column.raw.size());
  bool all_read = true;
  for (const std::string& text : column.raw) {
    if (options.na_filter && csv_field_is_missing(text, options.keep_default_na, na_set)) {
      fast.push_back(types::Scalar::datetime64(types::kNaT));
      continue;
    }
    const std::optional<std::int64_t> ns = parse_iso_datetime_ns(text);
    if (!ns) {
      all_read = false;
      break;
    }
    fast.push_back(types::Scalar::datetime64(*ns));
  }
  if (all_read) {
    column.values = std::move(fast);
    return;
  }
  std::vector<types::Scalar> parsed = parse_raw_texts(column.raw, options, sets, na_set);
  std::optional<std::vector<types::Scalar>> converted = scalars_to_datetimes(parsed);
  column.values = converted ? std::move(*converted) : std::move(parsed);
}

void combine_date_columns(std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                          std::vector<bool>& flags, const std::string& new_name,
                          const std::vector<std::string>& members) {
  std::vector<std::size_t> positions;
  for (const std::string& member : members) {
    const std::optional<std::size_t> at = first_position(names, member);
    if (!at) throw IoError::parse_dates_missing({member});
    positions.push_back(*at);
  }
  std::sort(positions.begin(), positions.end());
  // A member named twice is one column: it is joined once and removed once.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  const std::size_t rows = columns.empty() ? 0 : columns[positions.front()].values.size();
  std::vector<types::Scalar> joined;
  joined.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    bool present = true;
    for (const std::size_t p : positions) {
      QV_CHECK(columns[p].values.size() == rows, "csv columns differ in length");
      if (columns[p].values[r].is(types::ScalarTag::Null)) {
        present = false;
        break;
      }
    }
    if (!present) {
      joined.push_back(types::Scalar::null(types::NullKind::NaT));
      continue;
    }
    std::string text;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      if (k) text += ' ';
      const types::Scalar& v = columns[positions[k]].values[r];
      if (v.is(types::ScalarTag::Utf8)) {
        text += v.as_utf8();
      } else {
        types::scalar_fmt_into(text, v);
      }
    }
    joined.push_back(types::Scalar::utf8(std::move(text)));
  }

  CsvColumnCells combined;
  combined.raw.reserve(rows);
  for (const types::Scalar& v : joined) {
    combined.raw.push_back(v.is(types::ScalarTag::Utf8) ? v.as_utf8() : std::string());
  }
  std::optional<std::vector<types::Scalar>> converted = scalars_to_datetimes(joined);
  combined.values = converted ? std::move(*converted) : std::move(joined);

  const std::size_t lowest = positions.front();
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(*it));
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(*it));
    if (*it < flags.size()) flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(lowest), new_name);
  columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(lowest), std::move(combined));
  if (lowest <= flags.size()) flags.insert(flags.begin() + static_cast<std::ptrdiff_t>(lowest), false);
}

}  // namespace csv_dates_local
}  // namespace

std::vector<bool> date_column_flags(const std::vector<std::string>& names, const CsvReadOptions& options) {
  std::vector<bool> flags(names.size(), false);
  if (!options.parse_dates || options.parse_dates->empty() || options.parse_date_groups ||
      options.parse_date_named_groups) {
    return flags;
  }
  for (std::size_t i = 0; i < names.size(); ++i) flags[i] = csv_dates_local::contains(*options.parse_dates, names[i]);
  return flags;
}

void check_parse_dates_present(const std::vector<std::string>& names, const std::vector<std::string>& parse_dates) {
  std::vector<std::string> missing;
  for (const std::string& name : parse_dates) {
    if (!csv_dates_local::contains(names, name)) missing.push_back(name);
  }
  if (!missing.empty()) throw IoError::parse_dates_missing(missing);
}

void convert_date_columns(const std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                          const std::vector<bool>& flags, const CsvReadOptions& options, const CsvTextSets& sets) {
  if (!options.parse_dates) return;
  check_parse_dates_present(names, *options.parse_dates);
  QV_CHECK(columns.size() == names.size(), "csv column names and columns differ in count");
  for (const std::string& name : *options.parse_dates) {
    const std::size_t i = *csv_dates_local::first_position(names, name);
    CsvColumnCells& column = columns[i];
    if (i < flags.size() && flags[i]) {
      const CsvTextSet& na_set = i < sets.column_na.size() && sets.column_na[i] ? *sets.column_na[i] : sets.na_values;
      csv_dates_local::convert_flagged_column(column, options, sets, na_set);
      continue;
    }
    if (std::optional<std::vector<types::Scalar>> converted = scalars_to_datetimes(column.values)) {
      column.values = std::move(*converted);
    }
  }
}

std::optional<std::vector<types::Scalar>> scalars_to_datetimes(const std::vector<types::Scalar>& values) {
  std::vector<types::Scalar> fast;
  fast.reserve(values.size());
  bool any_text = false;
  bool all_read = true;
  for (const types::Scalar& v : values) {
    if (v.is(types::ScalarTag::Null)) {
      fast.push_back(types::Scalar::datetime64(types::kNaT));
      continue;
    }
    if (!v.is(types::ScalarTag::Utf8)) {
      all_read = false;
      break;
    }
    const std::optional<std::int64_t> ns = parse_iso_datetime_ns(v.as_utf8());
    if (!ns) {
      all_read = false;
      break;
    }
    any_text = true;
    fast.push_back(types::Scalar::datetime64(*ns));
  }
  if (all_read && any_text) return fast;

  std::vector<types::Scalar> converted;
  try {
    converted = convert_scalars_to_datetimes(values);
  } catch (const frame::FrameError& e) {
    throw IoError::of(IoError::Kind::Frame, e.message());
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A value that would be lost keeps the column as it was read.
    if (!csv_dates_local::is_missing_value(values[i]) && csv_dates_local::is_missing_value(converted[i])) {
      return std::nullopt;
    }
  }
  return converted;
}

std::optional<std::int64_t> parse_iso_datetime_ns(std::string_view text) {
  using csv_dates_local::digits_at;
  using csv_dates_local::number_at;
  const std::string_view t = types::trim_white_space(text);
  if (t.size() != 10 && t.size() != 19) return std::nullopt;
  if (!digits_at(t, 0, 4) || t[4] != '-' || !digits_at(t, 5, 2) || t[7] != '-' || !digits_at(t, 8, 2)) {
    return std::nullopt;
  }
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  if (t.size() == 19) {
    if (t[10] != ' ' || !digits_at(t, 11, 2) || t[13] != ':' || !digits_at(t, 14, 2) || t[16] != ':' ||
        !digits_at(t, 17, 2)) {
      return std::nullopt;
    }
    hour = number_at(t, 11, 2);
    minute = number_at(t, 14, 2);
    second = number_at(t, 17, 2);
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  const std::int64_t year = number_at(t, 0, 4);
  const std::int64_t month = number_at(t, 5, 2);
  const std::int64_t day = number_at(t, 8, 2);
  if (!is_valid_ymd(year, month, day)) return std::nullopt;
  std::int64_t ns;
  const std::int64_t clock =
      hour * types::kNanosPerHour + minute * types::kNanosPerMinute + second * types::kNanosPerSecond;
  if (__builtin_mul_overflow(days_from_civil(year, month, day), types::kNanosPerDay, &ns) ||
      __builtin_add_overflow(ns, clock, &ns) || ns == types::kNaT) {
    return std::nullopt;
  }
  return ns;
}

bool is_valid_ymd(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const std::optional<std::uint32_t> length = types::days_in_month(year, static_cast<std::uint32_t>(month));
  return length && day <= static_cast<std::int64_t>(*length);
}

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  QV_CHECK(month >= 1 && month <= 12 && day >= 1 && day <= 31, "civil date out of range");
  return types::days_from_civil(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day));
}

void check_date_groups_present(const std::vector<std::string>& names,
                               const std::vector<std::vector<std::string>>& groups) {
  std::vector<std::string> missing;
  for (const auto& group : groups) {
    for (const std::string& name : group) {
      if (!csv_dates_local::contains(names, name)) missing.push_back(name);
    }
  }
  if (missing.empty()) return;
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  throw IoError::parse_dates_missing(missing);
}

void combine_date_groups(std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                         std::vector<bool>& flags, const CsvReadOptions& options) {
  if (!options.parse_date_groups) return;
  check_date_groups_present(names, *options.parse_date_groups);
  for (const auto& group : *options.parse_date_groups) {
    if (group.empty()) continue;
    std::string new_name;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i) new_name += '_';
      new_name += group[i];
    }
    csv_dates_local::combine_date_columns(names, columns, flags, new_name, group);
  }
}

void combine_named_date_groups(std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                               std::vector<bool>& flags, const CsvReadOptions& options) {
  if (!options.parse_date_named_groups) return;
  const auto& pairs = *options.parse_date_named_groups;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (pairs[j].first == pairs[i].first) throw IoError::duplicate_column_name(pairs[i].first);
    }
  }
  std::vector<std::vector<std::string>> member_lists;
  member_lists.reserve(pairs.size());
  for (const auto& pair : pairs) member_lists.push_back(pair.second);
  check_date_groups_present(names, member_lists);
  for (const auto& [new_name, members] : pairs) {
    if (members.empty()) continue;
    csv_dates_local::combine_date_columns(names, columns, flags, new_name, members);
  }
}

std::optional<columnar::Column> parse_dates_column(const CsvReadOptions& options, const std::string& name,
                                                   const std::vector<types::Scalar>& values) {
  if (!options.parse_dates || !csv_dates_local::contains(*options.parse_dates, name)) return std::nullopt;
  return datetime_column_from_scalars(values);
}

}  // namespace qv::io
