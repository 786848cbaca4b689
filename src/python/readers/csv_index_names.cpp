// Index names and index dates after a read.
#include "python/readers/csv_read_plan.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/datetime/series_to_datetime.h"
#include "frame/model/series.h"
#include "io/io_error.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"

namespace qv::py {

namespace {
namespace csv_index_names_local {

constexpr std::string_view kUnnamed = "Unnamed: ";
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// The column position of a generated "Unnamed: {n}" label; none for any other name.
std::optional<std::uint64_t> unnamed_position(std::string_view name) {
  if (name.size() <= kUnnamed.size() || name.substr(0, kUnnamed.size()) != kUnnamed) return std::nullopt;
  std::string_view digits = name.substr(kUnnamed.size());
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

bool label_counts_as_missing(const types::IndexLabel& label) {
  switch (label.kind()) {
    case types::IndexLabelKind::Null:
      return true;
    case types::IndexLabelKind::Float64:
      return label.as_f64() != label.as_f64();
    case types::IndexLabelKind::Datetime64:
      return label.as_datetime_ns() == kNaT;
    case types::IndexLabelKind::Timedelta64:
      return label.as_timedelta_ns() == kNaT;
    default:
      return false;
  }
}

}  // namespace csv_index_names_local
}  // namespace

bool header_cell_is_empty(std::string_view text, const io::CsvReadOptions& options, std::string_view name) {
  using namespace csv_index_names_local;
  const std::optional<std::uint64_t> position = unnamed_position(name);
  if (!position) return false;

  // The header line read again as the only data row, with no NA texts but empty fields.
  io::CsvReadOptions probe = options;
  probe.nrows = 1;
  probe.header = false;
  probe.keep_default_na = false;
  probe.na_values.clear();
  probe.na_values_by_column.reset();
  probe.usecols.reset();
  probe.parse_dates.reset();
  probe.parse_date_groups.reset();
  probe.parse_date_named_groups.reset();
  probe.index_col.reset();
  probe.dtype.reset();
  probe.skipfooter = 0;
  const frame::DataFrame row = with_io_errors([&] { return io::read_csv_frame(text, probe); });

  const std::optional<std::string> label = frame::column_name_at(row, *position);
  if (!label) return false;
  const columnar::Column* column = frame::frame_column(row, *label);
  if (column == nullptr) return false;
  const types::Scalar* first = columnar::column_value_at(*column, 0);
  if (first == nullptr) return true;
  if (first->is_missing()) return true;
  if (first->is(types::ScalarTag::Utf8)) return first->as_utf8().empty();
  return false;
}

std::optional<index::Index> parse_index_dates(const frame::DataFrame& frame) {
  using namespace csv_index_names_local;
  const std::span<const types::IndexLabel> labels = index::index_values_slice(frame.index);
  if (labels.empty()) return std::nullopt;

  std::vector<types::Scalar> texts;
  texts.reserve(labels.size());
  for (const types::IndexLabel& label : labels) {
    if (label.is(types::IndexLabelKind::Utf8)) {
      texts.push_back(types::Scalar::utf8(label.as_utf8()));
    } else if (label_counts_as_missing(label)) {
      texts.push_back(types::Scalar::null());
    } else {
      return std::nullopt;
    }
  }

  const frame::Series source = with_engine_errors([&] {
    return frame::series_new_named_str("", index::index_clone(frame.index),
                                       columnar::column_new(types::DTypeKind::Utf8, std::move(texts)));
  });
  std::optional<frame::Series> converted;
  try {
    converted.emplace(frame::series_to_datetime(source, frame::DatetimeConvertOptions{}));
  } catch (const qv::Error&) {
    return std::nullopt;
  }

  std::vector<types::IndexLabel> out;
  out.reserve(labels.size());
  const std::span<const types::Scalar> values = columnar::column_values(converted->values);
  if (values.size() != labels.size()) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const types::Scalar& v = values[i];
    if (v.is(types::ScalarTag::Datetime64) && v.as_datetime_ns() != kNaT) {
      out.push_back(types::IndexLabel::datetime64(v.as_datetime_ns()));
    } else if (v.is_missing() && !labels[i].is(types::IndexLabelKind::Utf8)) {
      out.push_back(types::IndexLabel::datetime64(kNaT));
    } else {
      // A text that did not parse: the index stays as it was.
      return std::nullopt;
    }
  }
  index::Index result = index::index_new(std::move(out));
  result.set_dtype_hint(index::DtypeHint::Datetime64);
  result.set_name(frame.index.name());
  return result;
}

}  // namespace qv::py
