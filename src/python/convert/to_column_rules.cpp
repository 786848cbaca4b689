// Rules mapped over collected sequences whose results reach users: complete rows, header
// names, datetime and JSON texts, interval sides.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"
#include "types/calendar.h"

namespace qv::py {

using types::IndexLabel;
using types::Scalar;

std::vector<std::uint64_t> completed_row_positions(std::uint64_t rows, std::span<const Column* const> columns) {
  std::vector<std::uint8_t> complete(rows, 1);
  for (const Column* c : columns) {
    std::span<const Scalar> values = columnar::column_values(*c);
    QV_CHECK(values.size() >= rows, "columns cover the rows");
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (values[r].is_missing()) complete[r] = 0;
    }
  }
  return true_positions(complete);
}

std::vector<std::uint64_t> true_positions(std::span<const std::uint8_t> mask) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t p = 0; p < mask.size(); ++p) {
    if (mask[p] == 1) out.push_back(p);
  }
  return out;
}

std::vector<std::string> merge_visible_names(std::span<const std::string> names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n != "__qv_merge_index_key__" && n != "__qv_merge_row_label__") out.push_back(n);
  }
  return out;
}

std::vector<std::string> header_level_names(std::uint64_t j,
                                            std::span<const std::vector<std::optional<std::string>>> headers) {
  std::vector<std::string> out;
  out.reserve(headers.size());
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const auto& row = headers[i];
    if (j < row.size() && row[j] && !row[j]->empty()) {
      out.push_back(*row[j]);
    } else {
      out.push_back(fmt::format("Unnamed: {}_level_{}", j, i));
    }
  }
  return out;
}

Scalar label_to_scalar(const IndexLabel& label) { return label_scalar(label); }

std::vector<Scalar> multiindex_level_scalars(std::span<const std::vector<IndexLabel>> rows, std::size_t level) {
  std::vector<Scalar> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    QV_CHECK(level < row.size(), "level in bounds");
    out.push_back(label_scalar(row[level]));
  }
  return out;
}

types::IntervalClosed interval_closed_code(std::string_view side) {
  if (side == "left") return types::IntervalClosed::Left;
  if (side == "both") return types::IntervalClosed::Both;
  if (side == "neither") return types::IntervalClosed::Neither;
  return types::IntervalClosed::Right;
}

Scalar f64_row_scalar(std::span<const double> block, std::uint64_t ncols, std::uint64_t r, std::uint64_t col) {
  QV_CHECK(col < ncols && r * ncols + col < block.size(), "cell in the block");
  const double x = block[r * ncols + col];
  return std::isnan(x) ? Scalar::null(types::NullKind::NaN) : Scalar::float64(x);
}

std::vector<double> scaled_differences(std::span<const std::int64_t> v, double h) {
  QV_CHECK(v.size() >= 2, "at least two values");
  std::vector<double> out(v.size() - 1);
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    // The difference of two int64 values can leave int64: take it in 128 bits.
    const __int128 d = static_cast<__int128>(v[i + 1]) - static_cast<__int128>(v[i]);
    out[i] = static_cast<double>(d) / h;
  }
  return out;
}

namespace {

// The non-negative nanoseconds within the second.
std::int64_t sub_second(std::int64_t ns) {
  std::int64_t r = ns % 1'000'000'000;
  return r < 0 ? r + 1'000'000'000 : r;
}

std::int64_t pow10(int k) {
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

}  // namespace

std::string datetime_text_at_resolution(std::optional<std::int64_t> ns, bool date_only, int k) {
  if (!ns || *ns == types::kNaT) return "NaT";
  std::string text = types::format_datetime_ns(*ns);
  if (date_only) return text.substr(0, 10);
  std::string out = text.substr(0, 19);
  if (k > 0) {
    const std::string nine = fmt::format("{:09}", sub_second(*ns));
    out += '.';
    out += nine.substr(0, static_cast<std::size_t>(std::min(k, 9)));
  }
  return out;
}

std::vector<std::string> label_texts(std::span<const IndexLabel> labels, std::span<const std::uint64_t> positions) {
  std::vector<std::string> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    QV_CHECK(p < labels.size(), "pos in bounds");
    out.push_back(types::label_to_string(labels[p]));
  }
  return out;
}

std::string json_datetime_value(std::int64_t ns, bool iso, int k, std::int64_t unit_divisor, bool trailing_z) {
  if (!iso) {
    QV_CHECK(unit_divisor > 0, "positive unit divisor");
    return fmt::format("{}", types::floor_div(ns, unit_divisor));
  }
  // The formatter floors to the second, so its first 19 characters are the whole second.
  std::string out = types::format_datetime_ns(ns).substr(0, 19);
  out[10] = 'T';
  if (k > 0) {
    const int digits = std::min(k, 9);
    out += fmt::format(".{:0{}}", sub_second(ns) / pow10(9 - digits), digits);
  }
  if (trailing_z) out += 'Z';
  return out;
}

std::string json_timedelta_value(std::int64_t ns, bool iso, std::int64_t unit_divisor) {
  if (!iso) {
    QV_CHECK(unit_divisor > 0, "positive unit divisor");
    return fmt::format("{}", ns / unit_divisor);
  }
  constexpr std::int64_t kDay = 86'400'000'000'000;
  std::int64_t rem = ns % kDay;
  std::int64_t days = ns / kDay;
  if (rem < 0) {
    rem += kDay;
    --days;
  }
  const std::int64_t hours = rem / 3'600'000'000'000;
  const std::int64_t minutes = rem / 60'000'000'000 % 60;
  const std::int64_t seconds = rem / 1'000'000'000 % 60;
  const std::int64_t sub = rem % 1'000'000'000;
  std::string fraction;
  if (sub != 0) {
    if (sub % 1'000'000 == 0) fraction = fmt::format(".{:03}", sub / 1'000'000);
    else if (sub % 1'000 == 0) fraction = fmt::format(".{:06}", sub / 1'000);
    else fraction = fmt::format(".{:09}", sub);
  }
  return fmt::format("P{}DT{}H{}M{}{}S", days, hours, minutes, seconds, fraction);
}

Column bool_bytes_column(std::vector<std::uint8_t> bytes) {
  for (auto& b : bytes) b = b != 0;
  return columnar::column_from_bool_vec(std::move(bytes));
}

}  // namespace qv::py
