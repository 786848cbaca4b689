#include "python/io/writers/csv_method.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/render/series_to_frame.h"
#include "io/csv_writer.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/writers/output_targets.h"
#include "python/module/objects.h"
#include "types/index_label.h"
#include "types/time_text.h"

namespace qv::py {

namespace {
namespace csv_method_local {

using frame::DataFrame;

enum Arg : std::size_t {
  kPath, kSep, kNaRep, kFloatFormat, kColumns, kHeader, kIndex, kIndexLabel, kMode, kEncoding, kCompression,
  kQuoting, kQuotechar, kLineterminator, kChunksize, kDateFormat, kDoublequote, kEscapechar, kDecimal, kErrors,
  kStorageOptions,
};

const Signature& csv_signature(std::string_view method) {
  auto make = [](std::string_view name) {
    return Signature(name, {pos("path_or_buf"), kw_only("sep"), kw_only("na_rep"), kw_only("float_format"),
                            kw_only("columns"), kw_only("header"), kw_only("index"), kw_only("index_label"),
                            kw_only("mode"), kw_only("encoding"), kw_only("compression"), kw_only("quoting"),
                            kw_only("quotechar"), kw_only("lineterminator"), kw_only("chunksize"),
                            kw_only("date_format"), kw_only("doublequote"), kw_only("escapechar"),
                            kw_only("decimal"), kw_only("errors"), kw_only("storage_options")});
  };
  static const Signature frame_sig = make("DataFrame.to_csv");
  static const Signature series_sig = make("Series.to_csv");
  return method.starts_with("Series") ? series_sig : frame_sig;
}

bool one_ascii(std::string_view s) { return s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80; }
bool one_ascii(const std::optional<std::string_view>& s) { return !s || one_ascii(*s); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// header as aliases: a sequence whose items are all str.
std::vector<std::string> header_aliases(nb::handle header) {
  if (PyUnicode_Check(header.ptr())) raise_type_error("Can't extract `str` to `Vec`");
  if (!PySequence_Check(header.ptr()))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'Sequence'", type_name_of(header)));
  nb::object items = nb::steal(PySequence_Fast(header.ptr(), "header must be a sequence"));
  if (!items.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.ptr());
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle item = PySequence_Fast_GET_ITEM(items.ptr(), i);
    if (!PyUnicode_Check(item.ptr()))
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(item)));
    out.push_back(py_str_text(item));
  }
  return out;
}

bool is_bool_like(nb::handle v) {
  if (PyBool_Check(v.ptr())) return true;
  nb::handle t = reinterpret_cast<PyObject*>(Py_TYPE(v.ptr()));
  return nb::hasattr(t, "__module__") && py_str_text(t.attr("__module__")) == "numpy" &&
         type_name_of(v) == "bool";
}

bool is_float_kind(const columnar::Column& c) {
  auto k = c.dtype().kind();
  return !c.categories() && (k == types::DTypeKind::Float64 || k == types::DTypeKind::Float64Nullable);
}

columnar::Column formatted_float_column(const columnar::Column& column, nb::handle formatter) {
  const bool callable = PyCallable_Check(formatter.ptr());
  std::span<const types::Scalar> values = columnar::column_values(column);
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is_missing() || !v.is(types::ScalarTag::Float64)) {
      out.push_back(types::Scalar::null());
      continue;
    }
    nb::object x = nb::steal(PyFloat_FromDouble(v.as_f64()));
    nb::object r = callable ? formatter(x) : nb::steal(PyNumber_Remainder(formatter.ptr(), x.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    out.push_back(types::Scalar::utf8(py_str_text(r)));
  }
  return columnar::column_from_scalars(std::move(out));
}

columnar::Column formatted_datetime_column(const columnar::Column& column, std::string_view format) {
  std::span<const types::Scalar> values = columnar::column_values(column);
  const auto& tz = column.dtype().tz();
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is_missing() || !v.is(types::ScalarTag::Datetime64)) {
      out.push_back(types::Scalar::null());
      continue;
    }
    std::optional<std::string_view> zone;
    if (tz) zone = *tz;
    out.push_back(types::Scalar::utf8(types::format_datetime_strftime(v.as_datetime_ns(), format, zone)));
  }
  return columnar::column_from_scalars(std::move(out));
}


// Name text of a column level's label, empty when unnamed.
std::string level_name(const index::LevelNames& names, std::size_t i) {
  return i < names.size() && names[i] ? names[i]->text : std::string();
}

nb::object write_csv_py(std::string_view method, const DataFrame& table, nb::handle args, nb::handle kwargs) {
  const BoundArgs a = csv_signature(method).bind(args, kwargs);
  // Types first: the binding layer's errors come before every refusal.
  const std::string_view sep = a.given(kSep) ? arg_str(a[kSep], "sep") : ",";
  const std::string_view na_rep = a.given(kNaRep) ? arg_str(a[kNaRep], "na_rep") : "";
  const bool index = a.given(kIndex) ? arg_bool(a[kIndex], "index") : true;
  const std::string_view mode = a.given(kMode) ? arg_str(a[kMode], "mode") : "w";
  const auto encoding = a.given(kEncoding) ? arg_opt_str(a[kEncoding], "encoding") : std::nullopt;
  std::optional<std::string_view> compression = "infer";
  if (a.given(kCompression)) compression = arg_opt_str(a[kCompression], "compression");
  const auto quoting = a.given(kQuoting) ? arg_opt_i64(a[kQuoting], "quoting") : std::nullopt;
  const std::string_view quotechar = a.given(kQuotechar) ? arg_str(a[kQuotechar], "quotechar") : "\"";
  const auto lineterminator = a.given(kLineterminator) ? arg_opt_str(a[kLineterminator], "lineterminator") : std::nullopt;
  if (a.given(kChunksize)) (void)arg_opt_count(a[kChunksize], "chunksize");
  const auto date_format = a.given(kDateFormat) ? arg_opt_str(a[kDateFormat], "date_format") : std::nullopt;
  const bool doublequote = a.given(kDoublequote) ? arg_bool(a[kDoublequote], "doublequote") : true;
  const auto escapechar = a.given(kEscapechar) ? arg_opt_str(a[kEscapechar], "escapechar") : std::nullopt;
  const std::string_view decimal = a.given(kDecimal) ? arg_str(a[kDecimal], "decimal") : ".";
  if (a.given(kErrors)) (void)arg_str(a[kErrors], "errors");

  // 1. header
  std::optional<bool> header_flag;
  std::optional<std::vector<std::string>> aliases;
  if (a.present(kHeader)) {
    if (is_bool_like(a[kHeader]))
      header_flag = PyObject_IsTrue(a[kHeader].ptr()) == 1;
    else
      aliases = header_aliases(a[kHeader]);
  }

  // 2. what this writer does not support
  const std::string lower_encoding = encoding ? ascii_lower(*encoding) : std::string();
  reject_unsupported_kwargs(
      method, {{"mode", mode == "w" || mode == "a"},
               {"encoding", !encoding || lower_encoding == "utf8" || lower_encoding == "utf-8"},
               {"quoting", !quoting || (*quoting >= 0 && *quoting <= 3)},
               {"quotechar", one_ascii(quotechar)},
               {"lineterminator", !lineterminator || one_ascii(*lineterminator) || *lineterminator == "\r\n"},
               {"escapechar", one_ascii(escapechar)},
               {"decimal", one_ascii(decimal)},
               {"storage_options", !a.present(kStorageOptions)}});

  // 3. separator
  if (!one_ascii(sep)) raise_type_error("\"delimiter\" must be a 1-character string");

  // 4. columns
  const DataFrame* work = &table;
  std::optional<DataFrame> owned;
  auto take = [&](DataFrame next) {
    owned.emplace(std::move(next));
    work = &*owned;
  };
  if (a.present(kColumns)) {
    std::vector<std::string> names = extract_column_names(a[kColumns]);
    take(with_io_errors([&] { return frame::select_columns(*work, names); }));
  }

  // 5. float_format
  if (a.present(kFloatFormat)) {
    const std::uint64_t ncols = frame::frame_shape(*work).second;
    std::optional<DataFrame> next;
    for (std::uint64_t c = 0; c < ncols; ++c) {
      const columnar::Column* col = frame::frame_column_at(next ? *next : *work, c);
      if (!col || !is_float_kind(*col)) continue;
      columnar::Column text = formatted_float_column(*col, a[kFloatFormat]);
      next = with_io_errors([&] { return frame::frame_isetitem(next ? *next : *work, c, std::move(text)); });
    }
    if (next) take(std::move(*next));
  }

  // 6. aliases against the columns
  const std::uint64_t ncols = frame::frame_shape(*work).second;
  if (aliases && aliases->size() != ncols)
    raise_value_error(fmt::format("Writing {} cols but got {} aliases", ncols, aliases->size()));

  // 7. date_format
  if (date_format) {
    std::optional<DataFrame> next;
    for (std::uint64_t c = 0; c < ncols; ++c) {
      const columnar::Column* col = frame::frame_column_at(next ? *next : *work, c);
      if (!col || col->categories() || !col->dtype().is(types::DTypeKind::Datetime64)) continue;
      columnar::Column text = formatted_datetime_column(*col, *date_format);
      next = with_io_errors([&] { return frame::frame_isetitem(next ? *next : *work, c, std::move(text)); });
    }
    if (next) take(std::move(*next));
    const index::Index& idx = work->index;
    std::span<const types::IndexLabel> labels = index::index_values_slice(idx);
    bool all_datetime = index && !labels.empty();
    for (const auto& l : labels) {
      if (!all_datetime) break;
      all_datetime = l.is(types::IndexLabelKind::Datetime64) ||
                     (l.is(types::IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT);
    }
    if (all_datetime) {
      std::optional<std::string_view> zone;
      if (idx.tz()) zone = *idx.tz();
      index::LabelVec texts;
      texts.reserve(labels.size());
      for (const auto& l : labels) {
        if (l.is(types::IndexLabelKind::Datetime64))
          texts.push_back(types::IndexLabel::utf8(types::format_datetime_strftime(l.as_datetime_ns(), *date_format, zone)));
        else
          texts.push_back(l);
      }
      index::Index relabelled = index::index_new(std::move(texts));
      relabelled.set_name(idx.name());
      take(with_io_errors([&] { return frame::frame_set_row_index(*work, std::move(relabelled)); }));
    }
  }

  // 8. index_label
  std::optional<std::vector<std::string>> index_labels;
  if (a.present(kIndexLabel)) {
    nb::handle il = a[kIndexLabel];
    if (il.ptr() == Py_False) {
      index_labels.emplace();
    } else if (PyList_Check(il.ptr()) || PyTuple_Check(il.ptr())) {
      index_labels.emplace();
      for (nb::handle item : il) index_labels->push_back(py_str_text(item));
    } else {
      index_labels.emplace(1, py_str_text(il));
    }
  }

  // 9-10. options
  const index::MultiIndex* row_mi = frame::frame_row_multiindex(*work);
  io::CsvWriteOptions o;
  o.na_rep = std::string(na_rep);
  o.line_terminator = lineterminator ? std::string(*lineterminator) : std::string("\n");
  if (index_labels && index_labels->size() == 1 && !row_mi) o.index_label = (*index_labels)[0];
  o.header_aliases = aliases;
  o.has_escape_char = escapechar.has_value();
  o.escape_char = escapechar ? (*escapechar)[0] : '\0';
  o.header = header_flag.value_or(true);
  o.index = index;
  o.doublequote = doublequote;
  o.quoting = static_cast<std::uint8_t>(quoting.value_or(0));
  o.separator = sep[0];
  o.quote_char = quotechar[0];
  o.decimal = decimal[0];

  // 11. header rows this layer writes itself
  std::string text;
  if (o.header) {
    if (work->column_multiindex && !aliases) {
      const index::MultiIndex& cmi = *work->column_multiindex;
      std::vector<std::string> prefix;
      if (index) {
        if (index_labels) {
          prefix = *index_labels;
        } else if (row_mi) {
          for (std::size_t l = 0; l < row_mi->levels.size(); ++l) prefix.push_back(level_name(row_mi->names, l));
        } else {
          const auto& name = work->index.name();
          prefix.push_back(name ? name->text : std::string());
        }
      }
      for (std::size_t level = 0; level < cmi.levels.size(); ++level) {
        std::vector<std::string> record;
        if (index) {
          record.push_back(level_name(cmi.names, level));
          for (std::size_t k = 1; k < prefix.size(); ++k) record.emplace_back();
        }
        for (const auto& label : cmi.levels[level]) record.push_back(types::label_to_string(label));
        with_io_errors([&] { io::append_csv_output_record(text, record, o); });
      }
      bool any_named = false;
      for (const auto& p : prefix) any_named = any_named || !p.empty();
      if (!prefix.empty() && any_named) {
        std::vector<std::string> record = prefix;
        for (std::uint64_t c = 0; c < ncols; ++c) record.emplace_back();
        with_io_errors([&] { io::append_csv_output_record(text, record, o); });
      }
      o.header = false;
    } else if (index && index_labels && !o.index_label) {
      std::vector<std::string> record = *index_labels;
      if (aliases) {
        record.insert(record.end(), aliases->begin(), aliases->end());
      } else {
        for (std::string_view n : frame::frame_column_names(*work)) record.emplace_back(n);
      }
      with_io_errors([&] { io::append_csv_output_record(text, record, o); });
      o.header = false;
    }
  }

  // 12. body
  text += with_io_errors([&] { return io::write_csv_frame(*work, o); });

  // 13. output
  nb::handle target = a.get_or(kPath, nb::none());
  if (target_is_none(target)) return new_str(text);
  if (auto compressed = resolve_compressed_target("to_csv", compression, target)) {
    if (mode == "a") raise_not_supported("to_csv(mode='a') to a compressed file");
    write_compressed_target(*compressed, text);
    return nb::none();
  }
  return write_text_to_target(target, std::move(text), mode == "a");
}

}  // namespace csv_method_local
}  // namespace

nb::object dataframe_to_csv(nb::handle self, nb::handle args, nb::handle kwargs) {
  auto ref = extract_shared<PyDataFrame>(self);
  return csv_method_local::write_csv_py("DataFrame.to_csv", ref->value, args, kwargs);
}

nb::object series_to_csv(nb::handle self, nb::handle args, nb::handle kwargs) {
  frame::DataFrame table = [&] {
    auto ref = extract_shared<PySeries>(self);
    frame::Series s = ref->value;
    // An unnamed Series writes its column as "0".
    if (s.name.text.empty()) s.name = index::label_name_from_str("0");
    return with_io_errors([&] { return frame::series_to_frame(s); });
  }();
  return csv_method_local::write_csv_py("Series.to_csv", table, args, kwargs);
}

}  // namespace qv::py
