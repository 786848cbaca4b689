#include "frame/render/json_render.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <span>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "types/float_text.h"
#include "types/host_object.h"
#include "types/index_label.h"
#include "types/scalar_display.h"

namespace qv::frame {

namespace {
namespace json_render_local {

using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;
using types::ScalarTag;
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void reject(std::string text) { throw FrameError::compatibility_rejected(std::move(text)); }

void append_string(std::string& out, std::string_view s) { append_json_string(out, s); }

void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// At most `precision` decimals, trailing zeros trimmed, one kept after the point; very
// large or small magnitudes in exponent form. Non-finite values are null.
void append_f64(std::string& out, double x, std::uint32_t precision) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  const double ax = std::fabs(x);
  char buf[400];
  if (ax != 0.0 && (ax >= 1e16 || ax < std::pow(10.0, -static_cast<double>(precision)))) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific,
                           static_cast<int>(std::max<std::uint32_t>(precision, 1)) - 1);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    // Trim zeros of the mantissa: 1.500000e+20 -> 1.5e+20.
    std::size_t e = s.find('e');
    std::string_view mant = s.substr(0, e), exp = s.substr(e);
    if (mant.find('.') != std::string_view::npos) {
      while (mant.back() == '0') mant.remove_suffix(1);
      if (mant.back() == '.') mant.remove_suffix(1);
    }
    out.append(mant);
    out.append(exp);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, static_cast<int>(precision));
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s = std::string_view(s.data(), s.size() + 1);  // keep "x.0"
  } else {
    out.append(s);
    out += ".0";
    return;
  }
  out.append(s);
}

std::string iso_ms(std::int64_t ns, bool zoned) {
  // Whole seconds rounded down, then milliseconds of that second.
  const std::int64_t secs = floor_div(ns, 1'000'000'000);
  const std::int64_t ms = (ns - secs * 1'000'000'000) / 1'000'000;
  std::string base = types::format_datetime_ns(secs * 1'000'000'000);
  if (base.size() > 10 && base[10] == ' ') base[10] = 'T';
  std::string out = fmt::format("{}.{:03d}", base, ms);
  if (zoned) out += 'Z';
  return out;
}

struct Ctx {
  std::uint32_t precision;
  bool iso_dates;  // the table orient writes instants as text
};

void append_scalar(std::string& out, const Scalar& v, const Ctx& ctx, bool zoned) {
  if (v.is_missing()) {
    out += "null";
    return;
  }
  switch (v.tag()) {
    case ScalarTag::Bool: out += v.as_bool() ? "true" : "false"; return;
    case ScalarTag::Int64: append_i64(out, v.as_int64()); return;
    case ScalarTag::Float64: append_f64(out, v.as_f64(), ctx.precision); return;
    case ScalarTag::Utf8: append_string(out, v.as_utf8()); return;
    case ScalarTag::Datetime64:
      if (ctx.iso_dates) return append_string(out, iso_ms(v.as_datetime_ns(), zoned));
      return append_i64(out, floor_div(v.as_datetime_ns(), 1'000'000));
    case ScalarTag::Timedelta64: return append_i64(out, v.as_timedelta_ns() / 1'000'000);
    default: append_string(out, types::scalar_fmt(v)); return;
  }
}

// Writes row `r` of one column as a JSON value.
class CellWriter {
 public:
  CellWriter(const columnar::Column& column, const Ctx& ctx) : column_(column), ctx_(ctx) {
    using types::DTypeKind;
    const auto kind = column.dtype().kind();
    zoned_ = kind == DTypeKind::Datetime64 && column.dtype().tz().has_value();
    if (column.categories()) {
      scalars_ = columnar::column_values(column);
      return;
    }
    if (kind == DTypeKind::Float64 || kind == DTypeKind::Float64Nullable) {
      if (auto v = columnar::column_f64_with_validity(column)) {
        f64_ = v->values;
        validity_ = v->validity;
        form_ = Form::F64;
        return;
      }
    } else if (kind == DTypeKind::Int64 || kind == DTypeKind::Int64Nullable) {
      if (auto v = columnar::column_i64_with_validity(column)) {
        i64_ = v->values;
        validity_ = v->validity;
        form_ = Form::I64;
        return;
      }
    } else if (kind == DTypeKind::Bool && !columnar::column_has_nulls(column)) {
      if (auto v = columnar::column_bool_slice(column)) {
        bools_ = *v;
        form_ = Form::Bool;
        return;
      }
    } else if (kind == DTypeKind::Utf8 && !columnar::column_utf8_has_non_text(column)) {
      if (auto v = columnar::column_utf8_view(column)) {
        text_ = *v;
        validity_ = &column.validity();
        form_ = Form::Text;
        return;
      }
    }
    scalars_ = columnar::column_values(column);
  }

  void write(std::string& out, std::uint64_t r) const {
    switch (form_) {
      case Form::F64:
        if (!valid(r)) {
          out += "null";
        } else {
          append_f64(out, f64_[r], ctx_.precision);
        }
        return;
      case Form::I64:
        if (!valid(r)) {
          out += "null";
        } else {
          append_i64(out, i64_[r]);
        }
        return;
      case Form::Bool: out += bools_[r] ? "true" : "false"; return;
      case Form::Text:
        if (!valid(r)) {
          out += "null";
        } else {
          const std::uint64_t b = text_.offsets[r], e = text_.offsets[r + 1];
          append_string(out, std::string_view(text_.bytes.data() + b, e - b));
        }
        return;
      case Form::Scalars: append_scalar(out, scalars_[r], ctx_, zoned_); return;
    }
  }

 private:
  enum class Form : std::uint8_t { F64, I64, Bool, Text, Scalars };
  bool valid(std::uint64_t r) const {
    return !validity_ || validity_->is_all_valid_form() || columnar::validity_is_valid(*validity_, r);
  }
  const columnar::Column& column_;
  Ctx ctx_;
  Form form_ = Form::Scalars;
  bool zoned_ = false;
  std::span<const double> f64_;
  std::span<const std::int64_t> i64_;
  std::span<const std::uint8_t> bools_;
  columnar::Utf8View text_;
  const columnar::ValidityMask* validity_ = nullptr;
  std::span<const Scalar> scalars_;
};

// A label as a JSON value.
void append_label_value(std::string& out, const IndexLabel& l, const Ctx& ctx, bool zoned) {
  switch (l.kind()) {
    case IndexLabelKind::Int64: append_i64(out, l.as_int64()); return;
    case IndexLabelKind::Float64: append_f64(out, l.as_f64(), ctx.precision); return;
    case IndexLabelKind::Bool: out += l.as_bool() ? "true" : "false"; return;
    case IndexLabelKind::Null: out += "null"; return;
    case IndexLabelKind::Utf8: append_string(out, l.as_utf8()); return;
    case IndexLabelKind::Datetime64:
      if (ctx.iso_dates) return append_string(out, iso_ms(l.as_datetime_ns(), zoned));
      return append_i64(out, floor_div(l.as_datetime_ns(), 1'000'000));
    default: append_string(out, types::label_to_string(l)); return;
  }
}

// A label as an object key.
std::string label_key(const IndexLabel& l) {
  std::string s;
  switch (l.kind()) {
    case IndexLabelKind::Float64: types::format_float_into(s, l.as_f64()); return s;
    case IndexLabelKind::Datetime64: append_i64(s, floor_div(l.as_datetime_ns(), 1'000'000)); return s;
    case IndexLabelKind::Bool: return l.as_bool() ? "true" : "false";
    case IndexLabelKind::Null: return "null";
    case IndexLabelKind::Object:
      // A host object keys by its str(), as Python would print it.
      if (l.as_object().kind() == types::ObjectValue::Kind::Host) return l.as_object().host().host_str();
      return types::label_to_string(l);
    default: return types::label_to_string(l);
  }
}

std::vector<std::string> row_keys(const DataFrame& frame) {
  std::vector<std::string> keys;
  if (const index::MultiIndex* mi = frame_row_multiindex(frame)) {
    const std::uint64_t h = index::multiindex_height(*mi);
    keys.reserve(h);
    for (std::uint64_t r = 0; r < h; ++r) {
      std::string k = "(";
      for (std::size_t l = 0; l < mi->levels.size(); ++l) {
        if (l) k += ", ";
        k += label_key(mi->levels[l][r]);
      }
      keys.push_back(k + ")");
    }
    return keys;
  }
  std::span<const IndexLabel> labels = index::index_values_slice(frame.index);
  keys.reserve(labels.size());
  for (const auto& l : labels) keys.push_back(label_key(l));
  return keys;
}

bool has_duplicate_keys(const std::vector<std::string>& keys) {
  absl::flat_hash_set<std::string_view> seen;
  seen.reserve(keys.size());
  for (const auto& k : keys)
    if (!seen.insert(k).second) return true;
  return false;
}

void append_row_label_value(std::string& out, const DataFrame& frame, std::uint64_t r, const Ctx& ctx) {
  if (const index::MultiIndex* mi = frame_row_multiindex(frame)) {
    out += '[';
    for (std::size_t l = 0; l < mi->levels.size(); ++l) {
      if (l) out += ',';
      append_label_value(out, mi->levels[l][r], ctx, false);
    }
    out += ']';
    return;
  }
  append_label_value(out, index::index_values_slice(frame.index)[r], ctx, frame.index.tz().has_value());
}

// The rows as arrays of cell values: "[[a,b],[c,d]]".
void append_value_rows(std::string& out, const std::vector<CellWriter>& cells, std::uint64_t rows) {
  out += '[';
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (r) out += ',';
    out += '[';
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c) out += ',';
      cells[c].write(out, r);
    }
    out += ']';
  }
  out += ']';
}

// Row r as an object keyed by the column names: "{"a":1,"b":2}".
void append_row_object(std::string& out, const std::vector<std::string_view>& names, const std::vector<CellWriter>& cells,
                       std::uint64_t r) {
  out += '{';
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c) out += ',';
    append_string(out, names[c]);
    out += ':';
    cells[c].write(out, r);
  }
  out += '}';
}

std::string table_type(const columnar::Column* c) {
  using types::DTypeKind;
  if (!c) return "string";
  if (c->categories()) return "any";
  switch (c->dtype().kind()) {
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable: return "integer";
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable: return "number";
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable: return "boolean";
    case DTypeKind::Datetime64: return "datetime";
    case DTypeKind::Timedelta64: return "duration";
    case DTypeKind::Utf8: return "string";
    default: return "any";
  }
}

std::string label_table_type(std::span<const IndexLabel> labels) {
  if (labels.empty()) return "string";
  IndexLabelKind k = labels[0].kind();
  for (const auto& l : labels)
    if (l.kind() != k) return "string";
  switch (k) {
    case IndexLabelKind::Int64: return "integer";
    case IndexLabelKind::Float64: return "number";
    case IndexLabelKind::Bool: return "boolean";
    case IndexLabelKind::Datetime64: return "datetime";
    case IndexLabelKind::Timedelta64: return "duration";
    default: return "string";
  }
}

std::string frame_json(const DataFrame& frame, std::string_view orient, std::uint32_t precision, bool with_index) {
  static constexpr std::string_view kOrients[] = {"split", "records", "index", "columns", "values", "table"};
  bool known = false;
  for (auto o : kOrients) known = known || o == orient;
  if (!known) reject(fmt::format("unsupported to_json orient: {}", orient));

  const bool table = orient == "table";
  const Ctx ctx{precision, table};
  const auto [rows, ncols] = frame_shape(frame);
  std::vector<std::string_view> names = frame_column_names(frame);
  std::vector<CellWriter> cells;
  cells.reserve(ncols);
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* col = frame_column_at(frame, c);
    QV_CHECK(col != nullptr, "column position within the store");
    cells.emplace_back(*col, ctx);
  }
  std::string out;
  out.reserve(rows * (ncols + 1) * 8 + 16);

  if (orient == "records" || orient == "index" || orient == "columns") {
    std::vector<std::string> name_keys(names.begin(), names.end());
    if (has_duplicate_keys(name_keys)) reject(fmt::format("DataFrame columns must be unique for orient='{}'.", orient));
  }

  if (orient == "values") {
    append_value_rows(out, cells, rows);
    return out;
  }
  if (orient == "records") {
    out += '[';
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (r) out += ',';
      append_row_object(out, names, cells, r);
    }
    out += ']';
    return out;
  }
  if (orient == "split") {
    out += "{\"columns\":[";
    for (std::uint64_t c = 0; c < ncols; ++c) {
      if (c) out += ',';
      append_string(out, names[c]);
    }
    out += ']';
    if (with_index) {
      out += ",\"index\":[";
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (r) out += ',';
        append_row_label_value(out, frame, r, ctx);
      }
      out += ']';
    }
    out += ",\"data\":";
    append_value_rows(out, cells, rows);
    out += '}';
    return out;
  }
  if (orient == "index" || orient == "columns") {
    std::vector<std::string> keys = row_keys(frame);
    if (has_duplicate_keys(keys))
      reject(fmt::format("to_json orient '{}' does not support duplicate index labels", orient));
    out += '{';
    if (orient == "index") {
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (r) out += ',';
        append_string(out, keys[r]);
        out += ':';
        append_row_object(out, names, cells, r);
      }
    } else {
      for (std::uint64_t c = 0; c < ncols; ++c) {
        if (c) out += ',';
        append_string(out, names[c]);
        out += ":{";
        for (std::uint64_t r = 0; r < rows; ++r) {
          if (r) out += ',';
          append_string(out, keys[r]);
          out += ':';
          cells[c].write(out, r);
        }
        out += '}';
      }
    }
    out += '}';
    return out;
  }

  // table: a Table Schema document.
  if (frame.column_multiindex) reject("orient='table' is not supported for MultiIndex columns");
  std::vector<std::string> index_names;
  std::vector<std::string> index_types;
  const index::MultiIndex* mi = frame_row_multiindex(frame);
  if (with_index) {
    if (mi) {
      for (std::size_t l = 0; l < mi->levels.size(); ++l) {
        const auto& n = l < mi->names.size() ? mi->names[l] : std::nullopt;
        index_names.push_back(n ? n->text : fmt::format("level_{}", l));
        index_types.push_back(label_table_type(mi->levels[l]));
      }
    } else {
      const auto& n = frame.index.name();
      index_names.push_back(n ? n->text : "index");
      index_types.push_back(label_table_type(index::index_values_slice(frame.index)));
    }
    for (const auto& in : index_names)
      for (auto cn : names)
        if (in == cn)
          reject(fmt::format("to_json orient 'table' cannot serialize index name {} because it collides with a column label",
                             in));
  }
  out += "{\"schema\":{\"fields\":[";
  bool first = true;
  auto field = [&](std::string_view name, std::string_view type, const std::optional<std::string>& tz) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    append_string(out, name);
    out += ",\"type\":";
    append_string(out, type);
    if (tz) {
      out += ",\"tz\":";
      append_string(out, *tz);
    }
    out += '}';
  };
  for (std::size_t i = 0; i < index_names.size(); ++i) field(index_names[i], index_types[i], std::nullopt);
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* col = frame_column_at(frame, c);
    static const std::optional<std::string> kNoZone;
    const bool zoned = col && col->dtype().is(types::DTypeKind::Datetime64) && col->dtype().tz();
    field(names[c], table_type(col), zoned ? col->dtype().tz() : kNoZone);
  }
  out += ']';
  if (!index_names.empty()) {
    out += ",\"primaryKey\":[";
    for (std::size_t i = 0; i < index_names.size(); ++i) {
      if (i) out += ',';
      append_string(out, index_names[i]);
    }
    out += ']';
  }
  out += "},\"data\":[";
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (r) out += ',';
    out += '{';
    bool f = true;
    if (with_index) {
      if (mi) {
        for (std::size_t l = 0; l < mi->levels.size(); ++l) {
          if (!f) out += ',';
          f = false;
          append_string(out, index_names[l]);
          out += ':';
          append_label_value(out, mi->levels[l][r], ctx, false);
        }
      } else {
        f = false;
        append_string(out, index_names[0]);
        out += ':';
        append_label_value(out, index::index_values_slice(frame.index)[r], ctx, frame.index.tz().has_value());
      }
    }
    for (std::uint64_t c = 0; c < ncols; ++c) {
      if (!f) out += ',';
      f = false;
      append_string(out, names[c]);
      out += ':';
      cells[c].write(out, r);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace json_render_local
}  // namespace

namespace jrl = json_render_local;

std::string to_json_impl(const DataFrame& frame, std::string_view orient, std::uint32_t double_precision, bool index) {
  return jrl::frame_json(frame, orient, double_precision, index);
}

std::string series_json_writer(const Series& series, std::string_view orient, std::uint32_t double_precision,
                               bool index) {
  const jrl::Ctx ctx{double_precision, false};
  jrl::CellWriter cells(series.values, ctx);
  const std::uint64_t rows = columnar::column_len(series.values);
  std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  const bool zoned = series.index.tz().has_value();
  std::string out;
  if (orient == "values" || orient == "records") {
    out += '[';
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (r) out += ',';
      cells.write(out, r);
    }
    out += ']';
    return out;
  }
  if (orient == "split") {
    out += "{\"name\":";
    if (series.name.text.empty() && !series.name.label) {
      out += "null";
    } else if (series.name.label) {
      jrl::append_label_value(out, *series.name.label, ctx, false);
    } else {
      jrl::append_string(out, series.name.text);
    }
    if (index) {
      out += ",\"index\":[";
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (r) out += ',';
        jrl::append_label_value(out, labels[r], ctx, zoned);
      }
      out += ']';
    }
    out += ",\"data\":[";
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (r) out += ',';
      cells.write(out, r);
    }
    out += "]}";
    return out;
  }
  if (orient == "index" || orient == "columns") {
    std::vector<std::string> keys;
    keys.reserve(rows);
    for (const auto& l : labels) keys.push_back(jrl::label_key(l));
    if (jrl::has_duplicate_keys(keys))
      jrl::reject(fmt::format("to_json orient '{}' does not support duplicate index labels", orient));
    out += '{';
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (r) out += ',';
      jrl::append_string(out, keys[r]);
      out += ':';
      cells.write(out, r);
    }
    out += '}';
    return out;
  }
  jrl::reject(fmt::format("unsupported to_json orient: {}", orient));
}

std::string json_lines_of_records(const DataFrame& frame, std::uint32_t double_precision) {
  std::string doc = jrl::frame_json(frame, "records", double_precision, false);
  // Each record of the array on a line of its own.
  std::string out;
  out.reserve(doc.size() + 1);
  bool in_string = false, escaped = false;
  int depth = 0;
  for (std::size_t i = 1; i + 1 < doc.size(); ++i) {
    char c = doc[i];
    if (in_string) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      out += '\n';
      continue;
    }
    out += c;
  }
  if (!out.empty()) out += '\n';
  return out;
}

std::string json_indent(std::string_view s, std::uint32_t spaces) {
  std::string out;
  out.reserve(s.size() * 2);
  std::uint64_t depth = 0;
  bool in_string = false, escaped = false;
  auto newline = [&] {
    out += '\n';
    out.append(depth * spaces, ' ');
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_string) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; out += c; break;
      case '{':
      case '[':
        out += c;
        if (i + 1 < s.size() && (s[i + 1] == '}' || s[i + 1] == ']')) {
          out += s[++i];
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        newline();
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      default: out += c;
    }
  }
  return out;
}

namespace {
namespace json_render_local {
bool json_needs_escape(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }
}  // namespace json_render_local
}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  bool plain = true;
  for (char ch : s) {
    if (json_render_local::json_needs_escape(static_cast<unsigned char>(ch))) {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.append(s);
    out += '"';
    return;
  }
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_json_f64(std::string& out, double x, std::uint32_t precision) {
  json_render_local::append_f64(out, x, precision);
}

}  // namespace qv::frame
