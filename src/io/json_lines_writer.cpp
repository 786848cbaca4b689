#include "io/json_lines_writer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <variant>

#include <fmt/format.h>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/render/json_render.h"
#include "io/io_error.h"
#include "types/host_object.h"
#include "types/scalar_display.h"
#include "types/time_text.h"

namespace qv::io {

namespace {
namespace json_lines_writer_local {

constexpr std::uint64_t kParallelRows = 50'000;
constexpr std::uint64_t kMinRowsPerWorker = 16'384;
constexpr std::uint64_t kMaxWorkers = 16;
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// Typed views of one column; none owns its buffers. A null mask means every row is valid.
struct I64Plan {
  std::span<const std::int64_t> values;
  const columnar::ValidityMask* validity;
};
struct F64Plan {
  std::span<const double> values;
  const columnar::ValidityMask* validity;
};
struct BoolPlan {
  std::span<const std::uint8_t> values;
};
struct DatetimePlan {
  std::span<const std::int64_t> values;
};
struct Utf8Plan {
  columnar::Utf8View view;
  const columnar::ValidityMask* validity;
};
using ColumnPlan = std::variant<I64Plan, F64Plan, BoolPlan, DatetimePlan, Utf8Plan>;

struct Plans {
  std::vector<ColumnPlan> columns;
  // Nanoseconds of datetime columns held as cells (with NaT), read once on this thread.
  std::vector<std::unique_ptr<std::vector<std::int64_t>>> stamps;
  std::vector<std::string> keys;  // "\"name\":"
};

bool row_valid(const columnar::ValidityMask* mask, std::uint64_t row) {
  return !mask || mask->is_all_valid_form() || columnar::validity_is_valid(*mask, row);
}

void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A datetime column held as cells: its nanoseconds, NaT for a missing cell.
std::optional<std::vector<std::int64_t>> datetime_cells(const columnar::Column& column) {
  std::span<const types::Scalar> values = columnar::column_values(column);
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is(types::ScalarTag::Datetime64)) {
      out.push_back(v.as_datetime_ns());
    } else if (v.is_missing()) {
      out.push_back(kNaT);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<ColumnPlan> column_plan(const columnar::Column& column, std::uint64_t rows, Plans& plans) {
  using types::DTypeKind;
  if (column.categories()) return std::nullopt;
  const auto kind = column.dtype().kind();
  auto fits = [&](std::size_t n) { return n == rows; };
  if (kind == DTypeKind::Int64 || kind == DTypeKind::Int64Nullable) {
    if (auto v = columnar::column_i64_with_validity(column); v && fits(v->values.size()))
      return I64Plan{v->values, v->validity};
  } else if (kind == DTypeKind::Float64 || kind == DTypeKind::Float64Nullable) {
    if (auto v = columnar::column_f64_with_validity(column); v && fits(v->values.size()))
      return F64Plan{v->values, v->validity};
  } else if (kind == DTypeKind::Bool) {
    if (columnar::column_has_nulls(column)) return std::nullopt;
    if (auto v = columnar::column_bool_slice(column); v && fits(v->size())) return BoolPlan{*v};
  } else if (kind == DTypeKind::Datetime64 && !column.dtype().tz()) {
    if (auto v = columnar::column_datetime_i64_slice(column)) {
      if (fits(v->size())) return DatetimePlan{*v};
    } else if (auto cells = datetime_cells(column); cells && fits(cells->size())) {
      plans.stamps.push_back(std::make_unique<std::vector<std::int64_t>>(std::move(*cells)));
      return DatetimePlan{*plans.stamps.back()};
    }
  } else if (kind == DTypeKind::Utf8 && !columnar::column_utf8_has_non_text(column)) {
    if (auto v = columnar::column_utf8_view(column); v && v->offsets.size() == rows + 1)
      return Utf8Plan{*v, &column.validity()};
  }
  return std::nullopt;
}

// None when some column needs the general path.
std::optional<Plans> fast_plans(const frame::DataFrame& frame, std::uint64_t rows) {
  if (frame::frame_row_multiindex(frame)) return std::nullopt;
  Plans plans;
  const std::uint64_t ncols = frame::frame_shape(frame).second;
  const auto names = frame::frame_column_names(frame);
  if (names.size() != ncols) return std::nullopt;
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* column = frame::frame_column_at(frame, c);
    if (!column) return std::nullopt;
    auto plan = column_plan(*column, rows, plans);
    if (!plan) return std::nullopt;
    plans.columns.push_back(*plan);
    std::string key;
    frame::append_json_string(key, names[c]);
    key += ':';
    plans.keys.push_back(std::move(key));
  }
  return plans;
}

void append_value(std::string& out, const ColumnPlan& plan, std::uint64_t row, std::uint32_t precision) {
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, I64Plan>) {
          if (!row_valid(p.validity, row)) return void(out += "null");
          append_i64(out, p.values[row]);
        } else if constexpr (std::is_same_v<P, F64Plan>) {
          const double x = p.values[row];
          if (!std::isfinite(x) || !row_valid(p.validity, row)) return void(out += "null");
          frame::append_json_f64(out, x, precision);
        } else if constexpr (std::is_same_v<P, BoolPlan>) {
          out += p.values[row] ? "true" : "false";
        } else if constexpr (std::is_same_v<P, DatetimePlan>) {
          const std::int64_t ns = p.values[row];
          if (ns == kNaT) return void(out += "null");
          // Milliseconds truncated toward zero.
          append_i64(out, ns / 1'000'000);
        } else {
          if (!row_valid(p.validity, row)) return void(out += "null");
          const std::uint64_t b = p.view.offsets[row], e = p.view.offsets[row + 1];
          frame::append_json_string(out, std::string_view(p.view.bytes.data() + b, e - b));
        }
      },
      plan);
}

std::string write_rows(const Plans& plans, std::uint64_t from, std::uint64_t to, std::uint32_t precision) {
  std::string out;
  out.reserve((to - from) * std::max<std::size_t>(plans.columns.size(), 1) * 12 + 16);
  for (std::uint64_t r = from; r < to; ++r) {
    if (r != 0) out += '\n';
    out += '{';
    for (std::size_t c = 0; c < plans.columns.size(); ++c) {
      if (c) out += ',';
      out += plans.keys[c];
      append_value(out, plans.columns[c], r, precision);
    }
    out += '}';
  }
  return out;
}

// Nested lists of objects are written recursively; past this depth the row is refused
// instead of exhausting the stack.
constexpr int kMaxNesting = 256;

void append_scalar(std::string& out, const types::Scalar& v, std::uint32_t precision, int depth) {
  using types::ScalarTag;
  switch (v.tag()) {
    case ScalarTag::Null: out += "null"; return;
    case ScalarTag::Bool: out += v.as_bool() ? "true" : "false"; return;
    case ScalarTag::Int64: append_i64(out, v.as_int64()); return;
    case ScalarTag::Float64: frame::append_json_f64(out, v.as_f64(), precision); return;
    case ScalarTag::Utf8: frame::append_json_string(out, v.as_utf8()); return;
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64: {
      const std::int64_t ns = v.is(ScalarTag::Datetime64) ? v.as_datetime_ns() : v.as_timedelta_ns();
      if (ns == kNaT) return void(out += "null");
      append_i64(out, ns / 1'000'000);
      return;
    }
    case ScalarTag::Period:
      if (v.as_period().ordinal == kNaT) return void(out += "null");
      frame::append_json_string(out, types::format_period_text(v.as_period()));
      return;
    case ScalarTag::Interval: frame::append_json_string(out, types::interval_display(v.as_interval())); return;
    case ScalarTag::Object: {
      const types::ObjectValue& o = v.as_object();
      switch (o.kind()) {
        case types::ObjectValue::Kind::Host: frame::append_json_string(out, o.host().host_str()); return;
        case types::ObjectValue::Kind::Bytes:
          // Python's text of a bytes value, as the other orients write it.
          frame::append_json_string(out, types::bytes_repr(o.bytes_value()));
          return;
        case types::ObjectValue::Kind::List: {
          if (depth >= kMaxNesting) throw IoError::json("list value nested too deeply");
          out += '[';
          bool first = true;
          for (const types::Scalar& item : o.list_items()) {
            if (!first) out += ',';
            first = false;
            append_scalar(out, item, precision, depth + 1);
          }
          out += ']';
          return;
        }
      }
      break;
    }
  }
  QV_PANIC("scalar tag in range");
}

// One object per row from each cell's value, columns taken by position so that columns
// sharing a name each write their own values (as the fast path does).
std::string write_rows_general(const frame::DataFrame& frame, std::uint64_t rows, std::uint32_t precision) {
  const std::uint64_t ncols = frame::frame_shape(frame).second;
  const auto names = frame::frame_column_names(frame);
  std::vector<std::string> keys;
  std::vector<std::span<const types::Scalar>> cells;
  keys.reserve(ncols);
  cells.reserve(ncols);
  for (std::uint64_t c = 0; c < ncols; ++c) {
    std::string key;
    frame::append_json_string(key, c < names.size() ? names[c] : std::string_view());
    key += ':';
    keys.push_back(std::move(key));
    const columnar::Column* column = frame::frame_column_at(frame, c);
    cells.push_back(column ? columnar::column_values(*column) : std::span<const types::Scalar>());
  }
  std::string out;
  out.reserve(rows * std::max<std::uint64_t>(ncols, 1) * 12 + 16);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (r != 0) out += '\n';
    out += '{';
    for (std::uint64_t c = 0; c < ncols; ++c) {
      if (c) out += ',';
      out += keys[c];
      if (r < cells[c].size()) {
        append_scalar(out, cells[c][r], precision, 0);
      } else {
        out += "null";
      }
    }
    out += '}';
  }
  return out;
}

}  // namespace json_lines_writer_local
}  // namespace

namespace jlw = json_lines_writer_local;

std::string write_json_frame(const frame::DataFrame& frame, std::uint32_t double_precision) {
  const std::uint64_t rows = frame::frame_row_count(frame);
  if (auto plans = jlw::fast_plans(frame, rows)) {
    const std::uint64_t workers =
        rows < jlw::kParallelRows
            ? 1
            : std::min({columnar::worker_pool_size(), rows / jlw::kMinRowsPerWorker, jlw::kMaxWorkers});
    if (workers <= 1) return jlw::write_rows(*plans, 0, rows, double_precision);
    const jlw::Plans& shared = *plans;
    auto parts = columnar::par_chunk_results(
        rows, columnar::ceil_div(rows, workers),
        [&](std::uint64_t from, std::uint64_t to) { return jlw::write_rows(shared, from, to, double_precision); },
        "json writer thread");
    std::size_t total = 0;
    for (const auto& p : parts) total += p.size();
    std::string out;
    out.reserve(total);
    for (const auto& p : parts) out += p;
    return out;
  }
  return jlw::write_rows_general(frame, rows, double_precision);
}

}  // namespace qv::io
