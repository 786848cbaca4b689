#include "python/io/writers/json_method.h"

#include <optional>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/model/column_labels.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/render/json_render.h"
#include "frame/render/series_to_frame.h"
#include "io/json_lines_writer.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/writers/json_values.h"
#include "python/io/writers/output_targets.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace json_method_local {

enum Arg : std::size_t {
  kPath, kOrient, kDateFormat, kDoublePrecision, kForceAscii, kDateUnit, kDefaultHandler, kLines, kCompression,
  kIndex, kIndent, kStorageOptions, kMode,
};

const Signature& json_signature(bool series) {
  auto make = [](std::string_view name) {
    return Signature(name, {pos("path_or_buf"), kw_only("orient"), kw_only("date_format"),
                            kw_only("double_precision"), kw_only("force_ascii"), kw_only("date_unit"),
                            kw_only("default_handler"), kw_only("lines"), kw_only("compression"), kw_only("index"),
                            kw_only("indent"), kw_only("storage_options"), kw_only("mode")});
  };
  static const Signature frame_sig = make("DataFrame.to_json");
  static const Signature series_sig = make("Series.to_json");
  return series ? series_sig : frame_sig;
}

struct JsonArgs {
  std::optional<std::string_view> orient;
  std::optional<std::string_view> date_format;
  std::string_view date_unit;
  std::uint32_t double_precision;
  bool index;
};


bool holds_object_values(const columnar::Column& c) {
  return !c.categories() && c.dtype().is(types::DTypeKind::Utf8) && columnar::column_utf8_has_non_text(c);
}

std::string frame_json_text(const frame::DataFrame& table, const JsonArgs& j, bool lines) {
  frame::DataFrame work = frame::frame_clone(table);
  const bool iso = j.date_format && *j.date_format == "iso";
  const std::uint64_t ncols = frame::frame_shape(work).second;
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* col = frame::frame_column_at(work, c);
    if (!col || !holds_object_values(*col)) continue;
    frame::Series s = with_io_errors([&] {
      return frame::series_new(index::label_name_from_str(""), index::index_clone(work.index), columnar::column_clone(*col));
    });
    frame::Series converted = convert_object_values_for_json(s, iso);
    work = with_io_errors([&] { return frame::frame_isetitem(work, c, std::move(converted.values)); });
  }
  work = apply_json_date_unit(work, j.orient, j.date_format, j.date_unit);
  const std::string_view orient = j.orient.value_or("columns");
  if (work.column_multiindex && (orient == "records" || orient == "columns" || orient == "index"))
    work = flatten_column_multiindex(work);
  if (const index::MultiIndex* mi = frame::frame_row_multiindex(work); mi && (orient == "columns" || orient == "index")) {
    index::Index flat = flatten_row_multiindex(*mi);
    work = with_io_errors([&] {
      frame::DataFrame next = frame::frame_set_row_index(work, std::move(flat));
      next.row_multiindex.reset();
      return next;
    });
  }
  if (!lines) return with_io_errors([&] { return frame::to_json_impl(work, orient, j.double_precision, j.index); });
  std::string text = with_io_errors([&] { return io::write_json_frame(work, j.double_precision); });
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

bool is_zero_name(const frame::Series& s) {
  if (!s.name.label) return false;
  const auto& l = *s.name.label;
  using K = types::IndexLabelKind;
  return (l.is(K::Int64) && l.as_int64() == 0) || (l.is(K::Float64) && l.as_f64() == 0.0) ||
         (l.is(K::Bool) && !l.as_bool());
}

std::string series_json_text(const frame::Series& series, const JsonArgs& j, bool lines) {
  if (lines) raise_not_supported("Series.to_json(lines=True)");
  frame::Series s = series;
  const bool iso = j.date_format && *j.date_format == "iso";
  if (holds_object_values(s.values)) s = convert_object_values_for_json(s, iso);
  frame::Series carrier = s;
  carrier.name = index::label_name_from_str("__value__");
  frame::DataFrame one = with_io_errors([&] { return frame::series_to_frame(carrier); });
  one = apply_json_date_unit(one, j.orient, j.date_format, j.date_unit);
  const columnar::Column* value = frame::frame_column(one, "__value__");
  QV_CHECK(value != nullptr, "the carried Series column is present");
  columnar::Column converted = columnar::column_clone(*value);
  std::string_view orient = j.orient.value_or("index");
  if (orient == "columns") orient = "index";
  if (orient == "table") {
    frame::Series named = s;
    if (s.name.text.empty() && !s.name.label) named.name = index::label_name_from_str("values");
    if (is_zero_name(s)) named.name = index::label_name_from_str("values");
    named.values = std::move(converted);
    return with_io_errors([&] {
      frame::DataFrame t = frame::series_to_frame(named);
      return frame::to_json_impl(t, "table", j.double_precision, j.index);
    });
  }
  index::Index idx = index::index_clone(s.index);
  if (orient == "index") {
    if (std::shared_ptr<const index::MultiIndex> mi = idx.row_multiindex()) idx = flatten_row_multiindex(*mi);
  }
  return with_io_errors([&] {
    frame::Series out = frame::series_new(s.name, std::move(idx), std::move(converted));
    return frame::series_json_writer(out, orient, j.double_precision, j.index);
  });
}

template <class Builder>
nb::object write_json_py(std::string_view method, bool series, nb::handle args, nb::handle kwargs,
                         const Builder& build) {
  const BoundArgs a = json_signature(series).bind(args, kwargs);
  JsonArgs j;
  j.orient = a.given(kOrient) ? arg_opt_str(a[kOrient], "orient") : std::nullopt;
  j.date_format = a.given(kDateFormat) ? arg_opt_str(a[kDateFormat], "date_format") : std::nullopt;
  const std::int64_t precision = a.given(kDoublePrecision) ? arg_i64(a[kDoublePrecision], "double_precision") : 10;
  const bool force_ascii = a.given(kForceAscii) ? arg_bool(a[kForceAscii], "force_ascii") : true;
  j.date_unit = a.given(kDateUnit) ? arg_str(a[kDateUnit], "date_unit") : "ms";
  const bool lines = a.given(kLines) ? arg_bool(a[kLines], "lines") : false;
  std::optional<std::string_view> compression = "infer";
  if (a.given(kCompression)) compression = arg_opt_str(a[kCompression], "compression");
  const std::optional<bool> index = a.given(kIndex) ? arg_opt_bool(a[kIndex], "index") : std::nullopt;
  const std::optional<std::int64_t> indent = a.given(kIndent) ? arg_opt_i64(a[kIndent], "indent") : std::nullopt;
  const std::string_view mode = a.given(kMode) ? arg_str(a[kMode], "mode") : "w";
  nb::handle target = a.get_or(kPath, nb::none());

  // 1.
  if (precision < 0 || precision > 15)
    raise_value_error(fmt::format("Invalid value '{}' for option 'double_precision', max is '15'", precision));
  j.double_precision = static_cast<std::uint32_t>(precision);
  // 2-3.
  const bool plain = writes_plain_text(compression, target);
  reject_unsupported_kwargs(method, {{"default_handler", !a.present(kDefaultHandler)},
                                     {"compression", plain},
                                     {"storage_options", !a.present(kStorageOptions)}});
  // 4.
  if (j.orient) {
    const std::string_view o = *j.orient;
    if (index == std::optional<bool>(true) && (o == "values" || o == "records"))
      raise_value_error("'index=True' is only valid when 'orient' is 'split', 'table', 'index', or 'columns'.");
    if (index == std::optional<bool>(false) && (o == "index" || o == "columns"))
      raise_value_error("'index=False' is only valid when 'orient' is 'split', 'table', 'records', or 'values'.");
    if (lines && o != "records") raise_value_error("'lines' keyword only valid when 'orient' is records");
  } else if (lines) {
    raise_value_error("'lines' keyword only valid when 'orient' is records");
  }
  // 5.
  if (mode != "w" && mode != "a")
    raise_value_error(fmt::format("mode={} is not a valid option.Only 'w' and 'a' are currently supported.", mode));
  if (mode == "a" && !lines)
    raise_value_error("mode='a' (append) is only supported when lines is True and orient is 'records'");
  // 6.
  j.index = index.value_or(true);
  // 7.
  std::string text;
  if (!indent || *indent <= 0) {
    text = build(j, lines);
  } else {
    text = frame::json_indent(build(j, false), static_cast<std::uint32_t>(*indent));
    if (lines) text = records_to_lines(text);
  }
  // 8.
  if (force_ascii) text = escape_non_ascii(std::move(text));
  // 9.
  return write_text_to_target(target, std::move(text), mode == "a");
}

}  // namespace json_method_local
}  // namespace

namespace jml = json_method_local;

std::string records_to_lines(std::string_view text) {
  if (text.starts_with('[') && text.ends_with(']') && text.size() >= 2) text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size() + 1);
  bool in_string = false, escaped = false;
  std::uint64_t depth = 0;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      out += '\n';
      continue;
    }
    out += c;
  }
  out += '\n';
  return out;
}

std::string escape_non_ascii(std::string text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The text is valid UTF-8 (it came from Python strings and the engine's own output).
    std::uint32_t cp = 0;
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + len > n) len = n - i;
    cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
    } else {
      out += fmt::format("\\u{:04x}", cp);
    }
  }
  return out;
}

nb::object dataframe_to_json(nb::handle self, nb::handle args, nb::handle kwargs) {
  auto ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& table = ref->value;
  return jml::write_json_py("DataFrame.to_json", false, args, kwargs,
                            [&](const jml::JsonArgs& j, bool lines) { return jml::frame_json_text(table, j, lines); });
}

nb::object series_to_json(nb::handle self, nb::handle args, nb::handle kwargs) {
  auto ref = extract_shared<PySeries>(self);
  const frame::Series& s = ref->value;
  return jml::write_json_py("Series.to_json", true, args, kwargs,
                            [&](const jml::JsonArgs& j, bool lines) { return jml::series_json_text(s, j, lines); });
}

}  // namespace qv::py
