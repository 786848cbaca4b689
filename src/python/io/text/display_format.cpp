#include "python/convert/object_text.h"
#include "python/io/text/display_format.h"

#include <fmt/format.h>

#include <cmath>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "python/args/dtype_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/io/text/text_helpers.h"
#include "python/options/options.h"
#include "types/error.h"
#include "types/scalar_display.h"
#include "types/timestamp_text.h"

namespace qv::py {

namespace {
namespace display_format_local {

using columnar::Column;
using frame::OptF64;
using types::DTypeKind;
using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;
using types::ScalarTag;

// Ordinary exceptions may be discarded; KeyboardInterrupt and SystemExit never are.
void rethrow_unless_ordinary(nb::python_error& e) {
  if (!e.matches(PyExc_Exception)) throw;
}

std::uint64_t count_or(const DisplayCount& c, std::optional<std::uint64_t> fallback, bool& absent) {
  absent = false;
  if (c.state == DisplayCount::State::Count) return c.count;
  if (c.state == DisplayCount::State::None || !fallback) {
    absent = true;
    return 0;
  }
  return *fallback;
}

std::optional<std::uint64_t> option_count(std::string_view key, std::optional<std::uint64_t> not_set) {
  bool absent = false;
  const std::uint64_t v = count_or(read_display_count(key), not_set, absent);
  if (absent) return std::nullopt;
  return v;
}

std::uint64_t terminal_width() {
  try {
    nb::object shutil = nb::module_::import_("shutil");
    nb::object size = shutil.attr("get_terminal_size")();
    nb::object columns = size.attr("columns");
    const long long w = PyLong_AsLongLong(columns.ptr());
    if (w == -1 && PyErr_Occurred()) throw nb::python_error();
    if (w < 0) return 80;
    return static_cast<std::uint64_t>(w);
  } catch (nb::python_error& e) {
    rethrow_unless_ordinary(e);
    return 80;
  }
}


bool is_nan_label(const IndexLabel& l) {
  return (l.is(IndexLabelKind::Float64) && std::isnan(l.as_f64())) ||
         (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaN);
}

std::string trim_blanks(std::string_view t) {
  const std::size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const std::size_t e = t.find_last_not_of(' ');
  return std::string(t.substr(b, e - b + 1));
}

std::vector<std::string> blank_then_display(std::span<const Scalar> values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const Scalar& v : values) out.push_back(" " + scalar_display_text(v));
  return out;
}

std::vector<std::string> value_texts(const Column& column, std::span<const Scalar> values);

std::vector<std::string> numeric_category_texts(std::span<const Scalar> values) {
  try {
    const Column plain = columnar::column_from_scalars(std::vector<Scalar>(values.begin(), values.end()));
    return column_value_texts(plain);
  } catch (const qv::Error&) {
    return blank_then_display(values);
  }
}

std::vector<std::string> value_texts(const Column& column, std::span<const Scalar> values) {
  const std::size_t n = values.size();
  const DTypeKind kind = column.dtype().kind();
  std::vector<std::string> out;
  out.reserve(n);
  if (column.utf8_flag()) {
    for (const Scalar& v : values) out.push_back(v.is_missing() ? " <NA>" : " " + scalar_display_text(v));
    return out;
  }
  switch (kind) {
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64Nullable:
      for (std::size_t i = 0; i < n; ++i) {
        const Scalar& v = values[i];
        const bool valid = columnar::validity_is_valid(column.validity(), i);
        if (!valid || (v.is(ScalarTag::Null))) {
          out.emplace_back(" <NA>");
        } else if (v.is(ScalarTag::Float64)) {
          out.push_back(frame::nullable_float_text(v.as_f64()));
        } else {
          out.push_back(" " + scalar_display_text(v));
        }
      }
      return out;
    case DTypeKind::Int64:
      if (columnar::validity_all_valid(column.validity())) {
        for (const Scalar& v : values) {
          if (v.is(ScalarTag::Int64))
            out.push_back(v.as_int64() < 0 ? fmt::format("{}", v.as_int64()) : fmt::format(" {}", v.as_int64()));
          else
            out.push_back(" " + scalar_display_text(v));
        }
        return out;
      }
      [[fallthrough]];
    case DTypeKind::Float64: {
      std::vector<OptF64> pairs;
      pairs.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const Scalar& v = values[i];
        const bool valid = columnar::validity_is_valid(column.validity(), i);
        if (valid && v.is(ScalarTag::Int64))
          pairs.push_back({true, static_cast<double>(v.as_int64())});
        else if (valid && v.is(ScalarTag::Float64) && !std::isnan(v.as_f64()))
          pairs.push_back({true, v.as_f64()});
        else
          pairs.push_back({});
      }
      return format_float_texts(pairs);
    }
    case DTypeKind::Categorical: {
      bool numeric = true;
      bool any_float = false;
      for (const Scalar& v : values) {
        if (v.is(ScalarTag::Float64))
          any_float = true;
        else if (!v.is(ScalarTag::Int64))
          numeric = false;
      }
      if (numeric && (any_float || columnar::validity_all_valid(column.validity())))
        return numeric_category_texts(values);
      return blank_then_display(values);
    }
    case DTypeKind::Timedelta64: {
      bool always_time = false;
      for (const Scalar& v : values)
        if (v.is(ScalarTag::Timedelta64) && v.as_timedelta_ns() != types::kNaT &&
            v.as_timedelta_ns() % 86'400'000'000'000 != 0)
          always_time = true;
      for (const Scalar& v : values) {
        if (v.is(ScalarTag::Timedelta64) && v.as_timedelta_ns() != types::kNaT)
          out.push_back(frame::timedelta_text(v.as_timedelta_ns(), always_time));
        else
          out.emplace_back("NaT");
      }
      return out;
    }
    case DTypeKind::Datetime64: {
      const auto& tz = column.dtype().tz();
      std::vector<std::optional<std::int64_t>> instants;
      instants.reserve(n);
      for (const Scalar& v : values) {
        if (v.is(ScalarTag::Datetime64) && v.as_datetime_ns() != types::kNaT)
          instants.emplace_back(v.as_datetime_ns());
        else
          instants.emplace_back();
      }
      if (!tz) return frame::datetime_text_resolution(instants, false);
      for (const auto& ns : instants) out.push_back(ns ? types::timestamp_text_with_offset(*ns, *tz) : "NaT");
      return out;
    }
    default:
      return blank_then_display(values);
  }
}

}  // namespace display_format_local
}  // namespace

DisplayCount read_display_count(std::string_view key) {
  using namespace display_format_local;
  const std::optional<OptionValue> v = read_option(key);
  DisplayCount out;
  if (!v) return out;
  if (std::holds_alternative<std::monostate>(*v)) {
    out.state = DisplayCount::State::None;
  } else if (const auto* i = std::get_if<std::int64_t>(&*v)) {
    if (*i < 0) {
      out.state = DisplayCount::State::None;
    } else {
      out.state = DisplayCount::State::Count;
      out.count = static_cast<std::uint64_t>(*i);
    }
  }
  return out;
}

ColumnLimit repr_column_limit() {
  using namespace display_format_local;
  const DisplayCount c = read_display_count("display.max_columns");
  if (c.state == DisplayCount::State::None) return ColumnLimitUnlimited{};
  if (c.state == DisplayCount::State::Count && c.count > 0) return ColumnLimitCount{c.count};
  return ColumnLimitTerminal{display_format_local::terminal_width()};
}

ReprDisplayOptions repr_display_options() {
  using namespace display_format_local;
  using display_format_local::option_count;
  const bool expand = read_option_bool("display.expand_frame_repr").value_or(true);
  bool terminal = false;
  if (expand) terminal = std::holds_alternative<ColumnLimitTerminal>(repr_column_limit());
  ReprDisplayOptions o;
  o.max_rows = option_count("display.max_rows", 60);
  o.min_rows = option_count("display.min_rows", 10);
  o.max_colwidth = option_count("display.max_colwidth", 50);
  if (expand && !terminal) o.width = option_count("display.width", std::nullopt);
  return o;
}

std::vector<std::string> format_float_texts(std::span<const frame::OptF64> values) {
  using namespace display_format_local;
  const std::optional<OptionValue> ff = read_option("display.float_format");
  if (ff) {
    if (const auto* callable = std::get_if<OptionCallable>(&*ff)) {
      try {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (const frame::OptF64& v : values) {
          if (!v.present) {
            texts.emplace_back("NaN");
            continue;
          }
          nb::object number = nb::steal(PyFloat_FromDouble(v.value));
          if (!number.is_valid()) throw nb::python_error();
          texts.push_back(call_formatter(callable->fn, number));
        }
        return texts;
      } catch (nb::python_error& e) {
        display_format_local::rethrow_unless_ordinary(e);
      }
    }
  }
  const DisplayCount p = read_display_count("display.precision");
  const std::uint64_t precision = p.state == DisplayCount::State::Count ? p.count : 6;
  return frame::format_float_texts_at(values, precision);
}

std::string scalar_display_text(const types::Scalar& value) {
  using namespace display_format_local;
  using types::NullKind;
  switch (value.tag()) {
    case ScalarTag::Null:
      switch (value.null_kind()) {
        case NullKind::Null: return "None";
        case NullKind::NaN: return "NaN";
        case NullKind::NaT: return "NaT";
      }
      return "None";
    case ScalarTag::Bool: return value.as_bool() ? "True" : "False";
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      if (std::fabs(x) < 1e16 && std::trunc(x) == x) return fmt::format("{:.1f}", x);
      return types::scalar_fmt(value);
    }
    case ScalarTag::Utf8: return escape_control_chars(value.as_utf8(), true);
    case ScalarTag::Timedelta64: return frame::timedelta_text(value.as_timedelta_ns(), true);
    case ScalarTag::Datetime64: return types::format_datetime_ns(value.as_datetime_ns());
    case ScalarTag::Object: return types::object_value_display_text(value.as_object());
    default: return types::scalar_fmt(value);
  }
}

std::vector<std::string> column_value_texts(const columnar::Column& column) {
  using namespace display_format_local;
  using types::IntervalSubtype;
  // Typed storage of the plain number kinds: read the values without building scalars.
  if (!column.utf8_flag() && column.dtype().is(DTypeKind::Float64)) {
    if (const auto typed = columnar::column_f64_with_validity(column)) {
      std::vector<OptF64> pairs(typed->values.size());
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        const double x = typed->values[i];
        if (!std::isnan(x) && columnar::validity_is_valid(*typed->validity, i)) pairs[i] = {true, x};
      }
      return format_float_texts(pairs);
    }
  }
  if (!column.utf8_flag() && column.dtype().is(DTypeKind::Int64)) {
    if (const auto typed = columnar::column_i64_with_validity(column)) {
      const std::size_t n = typed->values.size();
      if (columnar::validity_all_valid(*typed->validity)) {
        std::vector<std::string> out(n);
        for (std::size_t i = 0; i < n; ++i) {
          const std::int64_t v = typed->values[i];
          out[i] = v < 0 ? fmt::format("{}", v) : fmt::format(" {}", v);
        }
        return out;
      }
      std::vector<OptF64> pairs(n);
      for (std::size_t i = 0; i < n; ++i)
        if (columnar::validity_is_valid(*typed->validity, i)) pairs[i] = {true, static_cast<double>(typed->values[i])};
      return format_float_texts(pairs);
    }
  }
  const std::span<const Scalar> values = columnar::column_values(column);
  bool int_interval = false;
  bool any_missing = false;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Interval) && v.as_interval().subtype == IntervalSubtype::Int64) int_interval = true;
    if (v.is_missing()) any_missing = true;
  }
  if (int_interval && any_missing) {
    // Bounds print as floats once a row is missing.
    std::vector<Scalar> copy(values.begin(), values.end());
    for (Scalar& v : copy) {
      if (!v.is(ScalarTag::Interval)) continue;
      types::IntervalValue iv = v.as_interval();
      iv.subtype = IntervalSubtype::Float64;
      v = Scalar::interval(iv);
    }
    return display_format_local::value_texts(column, copy);
  }
  return display_format_local::value_texts(column, values);
}

std::vector<std::string> format_scalars_for_repr(std::span<const types::IndexLabel> labels,
                                                 const std::optional<std::string>& tz) {
  using namespace display_format_local;
  std::vector<std::string> out;
  out.reserve(labels.size());
  if (labels.empty()) return out;
  bool all_int = true, all_number = true, any_number = false, all_time = true;
  for (const IndexLabel& l : labels) {
    const bool is_int = l.is(IndexLabelKind::Int64);
    const bool is_float = l.is(IndexLabelKind::Float64);
    all_int = all_int && is_int;
    all_number = all_number && (is_int || is_float || is_nan_label(l));
    any_number = any_number || is_int || is_float;
    all_time = all_time && (l.is(IndexLabelKind::Datetime64) ||
                            (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT));
  }
  if (all_int) {
    bool negative = false;
    for (const IndexLabel& l : labels) negative = negative || l.as_int64() < 0;
    for (const IndexLabel& l : labels)
      out.push_back((negative && l.as_int64() >= 0 ? " " : "") + fmt::format("{}", l.as_int64()));
    return out;
  }
  if (all_number) {
    std::vector<OptF64> pairs;
    pairs.reserve(labels.size());
    for (const IndexLabel& l : labels) {
      if (l.is(IndexLabelKind::Int64))
        pairs.push_back({true, static_cast<double>(l.as_int64())});
      else if (l.is(IndexLabelKind::Float64) && !std::isnan(l.as_f64()))
        pairs.push_back({true, l.as_f64()});
      else
        pairs.push_back({});
    }
    out = format_float_texts(pairs);
    bool minus = false;
    for (const std::string& t : out) minus = minus || (!t.empty() && t[0] == '-');
    for (std::string& t : out) {
      if (minus) {
        if (t.empty() || (t[0] != ' ' && t[0] != '-')) t.insert(t.begin(), ' ');
      } else if (!t.empty() && t[0] == ' ') {
        t.erase(t.begin());
      }
    }
    return out;
  }
  if (all_time) {
    std::vector<std::optional<std::int64_t>> instants;
    instants.reserve(labels.size());
    for (const IndexLabel& l : labels) {
      if (l.is(IndexLabelKind::Datetime64) && l.as_datetime_ns() != types::kNaT)
        instants.emplace_back(l.as_datetime_ns());
      else
        instants.emplace_back();
    }
    if (!tz) return frame::datetime_text_resolution(instants, false);
    for (const auto& ns : instants) out.push_back(ns ? types::timestamp_text_with_offset(*ns, *tz) : "NaT");
    return out;
  }
  for (const IndexLabel& l : labels) out.push_back(types::label_to_string(l));
  return out;
}

std::vector<std::string> category_texts(std::span<const types::Scalar> categories) {
  using namespace display_format_local;
  std::vector<std::string> column_texts;
  bool built = true;
  try {
    column_texts = column_value_texts(
        columnar::column_from_scalars(std::vector<Scalar>(categories.begin(), categories.end())));
  } catch (const qv::Error&) {
    built = false;
  }
  std::vector<std::string> out;
  out.reserve(categories.size());
  for (std::size_t i = 0; i < categories.size(); ++i) {
    const Scalar& c = categories[i];
    if (c.is(ScalarTag::Utf8))
      out.push_back("'" + c.as_utf8() + "'");
    else if (c.is_missing())
      out.emplace_back("NaN");
    else if (built && i < column_texts.size())
      out.push_back(trim_blanks(column_texts[i]));
    else
      out.push_back(scalar_display_text(c));
  }
  return out;
}

std::string categories_footer(std::span<const types::Scalar> categories, bool ordered) {
  using namespace display_format_local;
  const std::size_t n = categories.size();
  std::vector<std::string> texts = category_texts(categories);
  std::vector<std::string> items;
  if (n < 9) {
    items = std::move(texts);
  } else {
    items.assign(texts.begin(), texts.begin() + 4);
    items.emplace_back("...");
    items.insert(items.end(), texts.end() - 4, texts.end());
  }
  const std::string head = fmt::format("Categories ({}, {}): ", n, categories_dtype_text(categories));
  const std::string sep = ordered ? " < " : ", ";
  const std::uint64_t h = frame::char_count(head);
  const std::string continuation = sep.substr(0, sep.size() - 1) + "\n" + std::string(h + 1, ' ');
  const std::uint64_t sep_w = frame::char_count(sep);
  std::uint64_t running = h;
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::uint64_t w = frame::char_count(items[i]);
    const bool fits = running + sep_w + w <= 80;
    if (i == 0 && fits) {
      joined += items[i];
    } else if (fits) {
      joined += sep;
      joined += items[i];
      running += w;
    } else {
      joined += continuation;
      joined += items[i];
      running = h + 1;
    }
  }
  for (std::size_t pos; (pos = joined.find(" < ... < ")) != std::string::npos;) joined.replace(pos, 9, " ... ");
  return fmt::format("{}[{}]", head, joined);
}

std::vector<std::string> level_label_texts(std::span<const types::IndexLabel> labels) {
  using namespace display_format_local;
  std::vector<std::string> out = format_scalars_for_repr(labels, std::nullopt);
  bool numbers = !labels.empty(), bools = !labels.empty();
  for (const IndexLabel& l : labels) {
    numbers = numbers && (l.is(IndexLabelKind::Int64) || l.is(IndexLabelKind::Float64));
    bools = bools && l.is(IndexLabelKind::Bool);
  }
  if (!numbers && !bools) return out;
  std::uint64_t widest = 0;
  for (const std::string& t : out) widest = std::max(widest, frame::char_count(t));
  frame::check_format_width(widest);
  for (std::string& t : out) {
    const std::uint64_t w = frame::char_count(t);
    if (w < widest) t.append(widest - w, ' ');
  }
  return out;
}

std::optional<std::vector<std::string>> styled_cells(const columnar::Column& column, nb::handle formatter,
                                                     const CellSettings& settings) {
  using namespace display_format_local;
  const DTypeKind kind = column.dtype().kind();
  const nb::handle ff = settings.float_format;
  const bool ff_given = py_given(ff);
  const bool ff_callable = ff_given && PyCallable_Check(ff.ptr());
  const bool has_formatter = py_given(formatter);
  // The default answer is decided before any value is read.
  {
    const bool plain_int = kind == DTypeKind::Int64 && columnar::validity_all_valid(column.validity());
    const bool keywords_plain = settings.na_rep == "NaN";
    if ((plain_int || kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64 ||
         kind == DTypeKind::Categorical) && !has_formatter)
      return std::nullopt;
    if ((kind == DTypeKind::Float64 || kind == DTypeKind::Int64) && !has_formatter && !ff_given && keywords_plain &&
        settings.decimal == ".")
      return std::nullopt;
    if (!has_formatter && !ff_given && keywords_plain) {
      if (kind != DTypeKind::Float64 && kind != DTypeKind::Int64) return std::nullopt;
    }
  }
  const std::span<const Scalar> values = columnar::column_values(column);
  const std::string prefix = settings.leading_blank ? " " : "";
  std::vector<std::string> out;
  out.reserve(values.size());
  const bool int_all_valid = kind == DTypeKind::Int64 && columnar::validity_all_valid(column.validity());
  if (int_all_valid || kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64) {
    if (!has_formatter) return std::nullopt;
    for (const Scalar& v : values) out.push_back(call_formatter(formatter, engine_scalar_to_py(v)));
    return out;
  }
  if (kind == DTypeKind::Float64 || kind == DTypeKind::Int64) {
    nb::handle fn = has_formatter ? formatter : (ff_callable ? ff : nb::handle());
    if (fn.is_valid()) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        const Scalar& v = values[i];
        const bool valid = columnar::validity_is_valid(column.validity(), i);
        if (!valid || v.is_missing()) {
          out.push_back(settings.na_rep);
          continue;
        }
        const double x = v.is(ScalarTag::Int64) ? static_cast<double>(v.as_int64())
                                                : (v.is(ScalarTag::Float64) ? v.as_f64() : std::nan(""));
        nb::object number = nb::steal(PyFloat_FromDouble(x));
        if (!number.is_valid()) throw nb::python_error();
        out.push_back(call_formatter(fn, number));
      }
      return out;
    }
    if (ff_given) {
      for (const Scalar& v : values) out.push_back(percent_format_text(v, ff, settings.na_rep, settings.decimal));
      return out;
    }
    if (settings.na_rep == "NaN" && settings.decimal == ".") return std::nullopt;
    std::vector<std::string> defaults = column_value_texts(column);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const bool valid = columnar::validity_is_valid(column.validity(), i);
      if (!valid || values[i].is_missing()) {
        out.push_back(settings.na_rep);
        continue;
      }
      std::string t = std::move(defaults[i]);
      if (!settings.leading_blank && !t.empty() && t[0] == ' ') t.erase(t.begin());
      if (const std::size_t point = t.find('.'); point != std::string::npos) t.replace(point, 1, settings.decimal);
      out.push_back(std::move(t));
    }
    return out;
  }
  if (kind == DTypeKind::Categorical) {
    if (!has_formatter) return std::nullopt;
    for (const Scalar& v : values)
      out.push_back(styled_value_text(v, prefix, false, settings.na_rep, formatter, nb::handle()));
    return out;
  }
  if (!has_formatter && !ff_given && settings.na_rep == "NaN") return std::nullopt;
  const bool nullable = types::dtype_is_nullable(column.dtype());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    const bool valid = columnar::validity_is_valid(column.validity(), i);
    const Scalar missing = Scalar::null();
    out.push_back(styled_value_text(valid ? v : missing, prefix, nullable, settings.na_rep, formatter,
                                    ff_callable ? ff : nb::handle()));
  }
  return out;
}

std::vector<std::string> format_column_cells(const columnar::Column& column, nb::handle formatter,
                                             const CellSettings& settings) {
  if (auto styled = styled_cells(column, formatter, settings)) return std::move(*styled);
  return column_value_texts(column);
}

}  // namespace qv::py
