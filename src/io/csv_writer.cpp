#include "io/csv_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <variant>

#include <fmt/format.h>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "io/csv_field_text.h"
#include "io/io_error.h"
#include "types/float_text.h"
#include "types/index_label.h"
#include "types/scalar_display.h"
#include "types/time_text.h"

namespace qv::io {

namespace {
namespace csv_writer_local {

using columnar::Column;
using types::IndexLabel;
using types::IndexLabelKind;

// Fewer rows than this are written on the calling thread; each worker takes at least
// kMinRowsPerWorker rows and there are at most kMaxWorkers.
constexpr std::uint64_t kParallelRows = 50'000;
constexpr std::uint64_t kMinRowsPerWorker = 16'384;
constexpr std::uint64_t kMaxWorkers = 16;
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// Cells by source: typed spans read on workers, or texts rendered beforehand on the
// calling thread (host objects and the rarer dtypes).
// A dense column of whole quarters in arithmetic progression (row numbers scaled, prices
// in steps of 0.25) is written from start + step × row without formatting the floats.
struct QuarterProgression {
  std::int64_t start;
  std::int64_t step;
};
struct F64Cells {
  std::span<const double> values;
  const columnar::ValidityMask* validity;
  bool single_precision;
  std::optional<QuarterProgression> quarters = std::nullopt;
};
struct I64Cells {
  std::span<const std::int64_t> values;
  const columnar::ValidityMask* validity;
};
struct BoolCells {
  std::span<const std::uint8_t> values;
};
struct TextCells {
  columnar::Utf8View view;
  const columnar::ValidityMask* validity;
};
struct DatetimeCells {
  std::span<const std::int64_t> values;
  DatetimeTextPlan plan;
};
struct RangeCells {
  std::int64_t start;
  std::int64_t step;
};
// Pre-rendered: none is a missing value.
struct RenderedCells {
  std::vector<std::optional<std::string>> texts;
};
using CellSource = std::variant<F64Cells, I64Cells, BoolCells, TextCells, DatetimeCells, RangeCells, RenderedCells>;

// Python csv's rules apply with QUOTE_NONE, an escape character or doublequote off; the
// record writer's otherwise.
bool python_joiner(const CsvWriteOptions& o) { return o.quoting == 3 || o.has_escape_char || !o.doublequote; }

bool record_special(char c, const CsvWriteOptions& o) {
  if (c == o.separator || c == o.quote_char) return true;
  const std::string& t = o.line_terminator;
  if (t == "\n" || t == "\r" || t == "\r\n") return c == '\n' || c == '\r';
  return t.size() == 1 && c == t[0];
}

void append_field(std::string& out, std::string_view field, bool only_field, const CsvWriteOptions& o) {
  if (python_joiner(o)) {
    if (only_field && field.empty()) {
      if (o.quoting == 3) throw IoError::csv("single empty field record must be quoted");
      out += o.quote_char;
      out += o.quote_char;
      return;
    }
    return append_python_csv_field(out, field, o);
  }
  bool quote = o.quoting == 1 || (o.quoting == 2 && !reads_as_number(field)) || (only_field && field.empty());
  bool special = false;
  for (char c : field) {
    if (record_special(c, o)) {
      special = true;
      break;
    }
  }
  if (!quote && !special) {
    out.append(field);
    return;
  }
  out += o.quote_char;
  for (char c : field) {
    if (c == o.quote_char) out += c;
    out += c;
  }
  out += o.quote_char;
}

// The terminator in quoted, backslash-escaped form.
std::string escaped_text(std::string_view t) {
  std::string out = "\"";
  for (char c : t) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

void append_f64(std::string& out, double x, bool single_precision, const CsvWriteOptions& o) {
  std::size_t at = out.size();
  if (single_precision) {
    float32_repr_into(out, x);
  } else {
    float_repr_into(out, x);
  }
  if (o.decimal != '.') {
    for (std::size_t i = at; i < out.size(); ++i)
      if (out[i] == '.') out[i] = o.decimal;
  }
}

void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::optional<QuarterProgression> quarter_progression(std::span<const double> values) {
  constexpr double kMaxQuarters = 9007199254740992.0;  // 2^53
  if (values.empty()) return std::nullopt;
  std::int64_t start = 0, step = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    if (!(x >= 0.0) || std::signbit(x)) return std::nullopt;
    const double q4 = x * 4.0;
    if (!(q4 <= kMaxQuarters) || q4 != std::floor(q4)) return std::nullopt;
    const auto q = static_cast<std::int64_t>(q4);
    if (i == 0) {
      start = q;
    } else if (i == 1) {
      step = q - start;
      if (step < 0) return std::nullopt;
    } else if (q != start + step * static_cast<std::int64_t>(i)) {
      return std::nullopt;
    }
  }
  return QuarterProgression{start, step};
}

// False when start + step × row leaves the 64-bit range; the value is then formatted.
bool append_quarter(std::string& out, const QuarterProgression& p, std::uint64_t row, char decimal) {
  std::int64_t scaled = 0, q = 0;
  if (row > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      __builtin_mul_overflow(p.step, static_cast<std::int64_t>(row), &scaled) ||
      __builtin_add_overflow(p.start, scaled, &q)) {
    return false;
  }
  append_i64(out, q / 4);
  static constexpr std::string_view kFractions[] = {"0", "25", "5", "75"};
  out += decimal;
  out.append(kFractions[q % 4]);
  return true;
}

// Number texts need no quoting or escaping unless a special character can occur in them.
bool plain_numbers(const CsvWriteOptions& o) {
  if (o.quoting == 1) return false;
  constexpr std::string_view kNumberChars = "0123456789.-+eEinfa";
  auto clear = [&](char c) { return kNumberChars.find(c) == std::string_view::npos; };
  if (!clear(o.separator) || !clear(o.quote_char) || (o.has_escape_char && !clear(o.escape_char))) return false;
  for (char c : o.line_terminator)
    if (!clear(c)) return false;
  return o.decimal != o.separator && o.decimal != o.quote_char && (!o.has_escape_char || o.decimal != o.escape_char) &&
         o.line_terminator.find(o.decimal) == std::string::npos;
}

void append_number(std::string& out, std::int64_t v, bool only_field, const CsvWriteOptions& o, bool plain) {
  if (plain) return append_i64(out, v);
  std::string text;
  append_i64(text, v);
  append_field(out, text, only_field, o);
}

std::string label_text(const IndexLabel& label) {
  std::string s;
  if (label.is(IndexLabelKind::Float64)) {
    types::format_float_into(s, label.as_f64());
  } else if (label.is(IndexLabelKind::Null)) {
    // written as na_rep by the caller
  } else {
    types::label_display(label, s);
  }
  return s;
}

RenderedCells render_labels(std::span<const IndexLabel> labels) {
  RenderedCells r;
  r.texts.reserve(labels.size());
  // A datetime index shares one text form, like a datetime column.
  std::vector<std::int64_t> stamps;
  bool all_datetimes = !labels.empty();
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Datetime64)) {
      all_datetimes = false;
      break;
    }
    stamps.push_back(l.as_datetime_ns());
  }
  if (all_datetimes) {
    const DatetimeTextPlan plan = datetime_text_plan(stamps);
    for (std::int64_t ns : stamps) {
      if (ns == kNaT) {
        r.texts.emplace_back(std::nullopt);
      } else {
        r.texts.emplace_back(datetime_text(ns, plan));
      }
    }
    return r;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (l.is(IndexLabelKind::Null) || (l.is(IndexLabelKind::Float64) && l.as_f64() != l.as_f64())) {
      r.texts.emplace_back(std::nullopt);
      continue;
    }
    r.texts.emplace_back(label_text(l));
  }
  return r;
}

CellSource index_source(const index::Index& idx) {
  if (auto span = idx.range_span()) return RangeCells{span->start, span->step};
  return render_labels(index::index_values_slice(idx));
}

RenderedCells render_scalars(const Column& column, const CsvWriteOptions& o) {
  RenderedCells r;
  const auto& zone = column.dtype().tz();
  std::span<const types::Scalar> values = columnar::column_values(column);
  r.texts.reserve(values.size());
  const bool single_precision = column.narrow_width() == types::NarrowWidth::Float32;
  std::optional<DatetimeTextPlan> plan;
  if (column.dtype().kind() == types::DTypeKind::Datetime64 && !zone) {
    std::vector<std::int64_t> stamps;
    for (const types::Scalar& v : values)
      if (v.is(types::ScalarTag::Datetime64)) stamps.push_back(v.as_datetime_ns());
    plan = datetime_text_plan(stamps);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const types::Scalar& v = values[i];
    if (v.is_missing()) {
      // A period NaT, and a datetime NaT outside a datetime column, have the empty text
      // rather than na_rep.
      const bool empty_text =
          v.is(types::ScalarTag::Period) || (v.is(types::ScalarTag::Datetime64) && !plan && !zone &&
                                              column.dtype().kind() != types::DTypeKind::Datetime64);
      if (empty_text) {
        r.texts.emplace_back(std::string());
      } else {
        r.texts.emplace_back(std::nullopt);
      }
      continue;
    }
    std::string s;
    if (v.is(types::ScalarTag::Float64)) {
      append_f64(s, v.as_f64(), single_precision, o);
    } else if (v.is(types::ScalarTag::Datetime64)) {
      s = zone   ? types::format_zoned_datetime_text(v.as_datetime_ns(), *zone)
          : plan ? datetime_text(v.as_datetime_ns(), *plan)
                 : types::format_datetime_ns(v.as_datetime_ns());
    } else {
      types::scalar_fmt_into(s, v);
    }
    r.texts.emplace_back(std::move(s));
  }
  return r;
}

CellSource column_source(const Column& column, const CsvWriteOptions& o) {
  using types::DTypeKind;
  const auto kind = column.dtype().kind();
  if (!column.categories()) {
    if (kind == DTypeKind::Float64 || kind == DTypeKind::Float64Nullable) {
      if (auto v = columnar::column_f64_with_validity(column)) {
        F64Cells cells{v->values, v->validity, column.narrow_width() == types::NarrowWidth::Float32};
        if (!cells.single_precision && (!v->validity || v->validity->is_all_valid_form()))
          cells.quarters = quarter_progression(v->values);
        return cells;
      }
    } else if (kind == DTypeKind::Int64 || kind == DTypeKind::Int64Nullable) {
      if (auto v = columnar::column_i64_with_validity(column)) return I64Cells{v->values, v->validity};
    } else if (kind == DTypeKind::Bool && !columnar::column_has_nulls(column)) {
      if (auto v = columnar::column_bool_slice(column)) return BoolCells{*v};
    } else if (kind == DTypeKind::Utf8 && !columnar::column_utf8_has_non_text(column)) {
      if (auto v = columnar::column_utf8_view(column)) return TextCells{*v, &column.validity()};
    } else if (kind == DTypeKind::Datetime64 && !column.dtype().tz()) {
      if (auto v = columnar::column_datetime_i64_slice(column)) return DatetimeCells{*v, datetime_text_plan(*v)};
    }
  }
  return render_scalars(column, o);
}

bool row_valid(const columnar::ValidityMask* mask, std::uint64_t row) {
  return !mask || mask->is_all_valid_form() || columnar::validity_is_valid(*mask, row);
}

// Appends the cell of `row`; a missing value is written as na_rep.
void append_cell(std::string& out, const CellSource& src, std::uint64_t row, bool only_field,
                 const CsvWriteOptions& o, bool plain) {
  std::string_view na = o.na_rep;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, F64Cells>) {
          if (s.quarters) {
            if (plain) {
              if (append_quarter(out, *s.quarters, row, o.decimal)) return;
            } else {
              std::string text;
              if (append_quarter(text, *s.quarters, row, o.decimal)) return append_field(out, text, only_field, o);
            }
          }
          double x = s.values[row];
          if (x != x || !row_valid(s.validity, row)) return append_field(out, na, only_field, o);
          if (plain) return append_f64(out, x, s.single_precision, o);
          std::string text;
          append_f64(text, x, s.single_precision, o);
          append_field(out, text, only_field, o);
        } else if constexpr (std::is_same_v<S, I64Cells>) {
          if (!row_valid(s.validity, row)) return append_field(out, na, only_field, o);
          append_number(out, s.values[row], only_field, o, plain);
        } else if constexpr (std::is_same_v<S, BoolCells>) {
          append_field(out, s.values[row] ? "True" : "False", only_field, o);
        } else if constexpr (std::is_same_v<S, TextCells>) {
          if (!row_valid(s.validity, row)) return append_field(out, na, only_field, o);
          std::uint64_t b = s.view.offsets[row], e = s.view.offsets[row + 1];
          append_field(out, std::string_view(s.view.bytes.data() + b, e - b), only_field, o);
        } else if constexpr (std::is_same_v<S, DatetimeCells>) {
          std::int64_t ns = s.values[row];
          if (ns == kNaT) return append_field(out, na, only_field, o);
          std::string text;
          datetime_text_into(text, ns, s.plan);
          append_field(out, text, only_field, o);
        } else if constexpr (std::is_same_v<S, RangeCells>) {
          append_number(out, static_cast<std::int64_t>(static_cast<std::uint64_t>(s.start) +
                                                     static_cast<std::uint64_t>(s.step) * row),
                        only_field, o, plain);
        } else {
          const auto& t = s.texts[row];
          if (!t) return append_field(out, na, only_field, o);
          append_field(out, *t, only_field, o);
        }
      },
      src);
}

std::string render_rows(std::span<const CellSource> sources, std::uint64_t from, std::uint64_t to,
                        const CsvWriteOptions& o) {
  std::string out;
  out.reserve((to - from) * sources.size() * 12);
  const bool only = sources.size() == 1;
  const bool plain = plain_numbers(o);
  for (std::uint64_t r = from; r < to; ++r) {
    for (std::size_t c = 0; c < sources.size(); ++c) {
      if (c) out += o.separator;
      append_cell(out, sources[c], r, only, o, plain);
    }
    out += o.line_terminator;
  }
  return out;
}

}  // namespace csv_writer_local
}  // namespace

namespace cwl = csv_writer_local;

void append_csv_output_record(std::string& out, const std::vector<std::string>& fields,
                              const CsvWriteOptions& options) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += options.separator;
    cwl::append_field(out, fields[i], fields.size() == 1, options);
  }
  out += options.line_terminator;
}

std::string csv_record_writer(const std::vector<std::string>& fields, const CsvWriteOptions& options) {
  std::string out;
  append_csv_output_record(out, fields, options);
  return out;
}

std::string write_csv_frame(const frame::DataFrame& frame, const CsvWriteOptions& o) {
  const std::string& term = o.line_terminator;
  if (!cwl::python_joiner(o) && term.size() != 1 && term != "\r\n") {
    throw IoError::invalid_input("lineterminator must be one character or \\r\\n, got " + cwl::escaped_text(term));
  }
  const std::uint64_t rows = frame::frame_row_count(frame);
  const std::uint64_t ncols = frame::frame_shape(frame).second;
  const index::MultiIndex* row_mi = frame::frame_row_multiindex(frame);

  std::vector<cwl::CellSource> sources;
  std::vector<std::string> header;
  if (o.index) {
    if (row_mi) {
      for (std::size_t l = 0; l < row_mi->levels.size(); ++l) {
        sources.emplace_back(cwl::render_labels(row_mi->levels[l]));
        const auto& name = l < row_mi->names.size() ? row_mi->names[l] : std::nullopt;
        header.push_back(name ? name->text : std::string());
      }
      if (o.index_label) {
        header.assign(1, *o.index_label);
      }
    } else {
      sources.push_back(cwl::index_source(frame.index));
      const auto& name = frame.index.name();
      header.push_back(o.index_label ? *o.index_label : name ? name->text : std::string());
    }
  }
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* column = frame::frame_column_at(frame, c);
    QV_CHECK(column != nullptr, "column position within the store");
    sources.push_back(cwl::column_source(*column, o));
  }

  std::string out;
  if (o.header) {
    if (o.header_aliases) {
      if (o.header_aliases->size() != ncols) {
        throw IoError::invalid_input(
            fmt::format("Writing {} cols but got {} aliases", ncols, o.header_aliases->size()));
      }
      header.insert(header.end(), o.header_aliases->begin(), o.header_aliases->end());
    } else {
      for (std::string_view n : frame::frame_column_names(frame)) header.emplace_back(n);
    }
    append_csv_output_record(out, header, o);
  }
  if (sources.empty()) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (o.quoting != 3) {
        out += o.quote_char;
        out += o.quote_char;
      }
      out += o.line_terminator;
    }
    return out;
  }

  const std::uint64_t workers =
      rows < cwl::kParallelRows
          ? 1
          : std::min({columnar::worker_pool_size(), rows / cwl::kMinRowsPerWorker, cwl::kMaxWorkers});
  if (workers <= 1) {
    out += cwl::render_rows(sources, 0, rows, o);
    return out;
  }
  const std::uint64_t step = columnar::ceil_div(rows, workers);
  std::span<const cwl::CellSource> view(sources);
  auto parts = columnar::par_chunk_results_or_reject(
      rows, step, [&](std::uint64_t from, std::uint64_t to) { return cwl::render_rows(view, from, to, o); },
      "csv writer thread");
  std::size_t total = out.size();
  for (const auto& p : parts) total += p.size();
  out.reserve(total);
  for (const auto& p : parts) out += p;
  return out;
}

}  // namespace qv::io
