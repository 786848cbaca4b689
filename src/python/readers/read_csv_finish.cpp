// The read of read_csv and its finishing steps. Their order is part of the contract: each
// step sees the frame as the steps before it left it.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/datetime/series_to_datetime.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/series.h"
#include "frame/model/set_columns.h"
#include "frame/reshape/reshape_axes.h"
#include "frame/select/frame_rename.h"
#include "io/read_frame_helpers.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/readers/csv_rows.h"
#include "python/readers/read_csv_plan_internal.h"
#include "python/readers/read_sources.h"

namespace qv::py {

namespace {
namespace read_csv_finish_local {

bool given(nb::handle v) { return v.is_valid() && !v.is_none(); }

// The records among the first `lines` rows: skiprows counts lines, blank and comment lines
// included (as a list of row numbers and a chunked read count them), while the engine's header
// position counts records, which skip those lines.
std::uint64_t records_in_first_lines(std::string_view text, std::uint64_t lines, const io::CsvReadOptions& options) {
  const char terminator = options.lineterminator.value_or('\n');
  const std::vector<std::string_view> rows =
      split_csv_rows(text, options.delimiter, options.quotechar, terminator, options.escapechar);
  if (lines > rows.size()) return lines;
  std::uint64_t records = 0;
  for (std::uint64_t i = 0; i < lines; ++i) {
    std::string_view row = rows[i];
    while (!row.empty() && (row.back() == terminator || (terminator == '\n' && row.back() == '\r'))) {
      row.remove_suffix(1);
    }
    if (row.empty() || (options.comment && row.front() == *options.comment)) continue;
    ++records;
  }
  return records;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The engine's read; its file-format errors leave as their Python exceptions.
frame::DataFrame engine_read(std::string_view text, const io::CsvReadOptions& options) {
  return with_io_errors([&] { return io::read_csv_frame(text, options); });
}

// The re-reads only concern a whole-frame text dtype and float64 columns; a frame with
// neither skips them without a look at the values.
bool may_need_reread(const frame::DataFrame& frame, const CsvDtypePlan& plan) {
  if (plan.scalar && plan.scalar->is(types::DTypeKind::Utf8)) return true;
  for (std::string_view name : frame::frame_column_names(frame)) {
    const frame::Column* column = frame::frame_column(frame, name);
    if (column != nullptr && columnar::column_dtype(*column).is(types::DTypeKind::Float64)) return true;
  }
  return false;
}

bool header_list_refused(const ReadCsvArgs& args, const io::CsvReadOptions& options, const CsvReadPlan& plan) {
  if (args.names || given(args.usecols) || options.dtype || options.parse_dates || plan.deferred_dates ||
      plan.converters.is_valid() || nb::len(plan.dtype.categoricals) != 0) {
    return true;
  }
  for (const CsvCastEntry& cast : plan.dtype.casts) {
    if (cast.column) return true;
  }
  return false;
}

frame::DataFrame convert_deferred_dates(frame::DataFrame frame, const std::vector<std::string>& names,
                                        const CsvReadPlan& plan) {
  for (const std::string& name : names) {
    const frame::Column* column = frame::frame_column(frame, name);
    if (column == nullptr) continue;
    std::optional<std::string> format;
    if (plan.date_format.is_valid()) {
      if (PyDict_Check(plan.date_format.ptr())) {
        nb::str key(name.data(), name.size());
        PyObject* entry = PyDict_GetItemWithError(plan.date_format.ptr(), key.ptr());
        if (entry == nullptr && PyErr_Occurred()) throw nb::python_error();
        if (entry != nullptr) format = std::string(arg_str(entry, "date_format"));
      } else {
        format = std::string(arg_str(plan.date_format, "date_format"));
      }
    }
    frame::DatetimeConvertOptions convert;
    convert.format = format;
    if (!format) convert.dayfirst = plan.dayfirst;
    const frame::Series series =
        with_engine_errors([&] { return frame::series_new_named_str(name, frame.index, *column); });
    std::optional<frame::Series> converted;
    if (format) {
      // A column that does not match the given format stays as it was.
      try {
        converted = frame::series_to_datetime(series, convert);
      } catch (const qv::Error&) {
        continue;
      }
    } else {
      converted = with_engine_errors([&] { return frame::series_to_datetime(series, convert); });
    }
    frame = with_engine_errors([&] { return frame::frame_set_column(frame, name, std::move(converted->values)); });
  }
  return frame;
}

frame::DataFrame rename_to_names(frame::DataFrame frame, const std::vector<std::string>& names) {
  const frame::NameList old_names = frame::frame_column_names_owned(frame);
  if (old_names.size() != names.size()) {
    raise_not_supported(fmt::format("read_csv(names=...) with {} names for {} columns", names.size(), old_names.size()));
  }
  std::vector<frame::ColumnRename> mapping;
  mapping.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) mapping.emplace_back(old_names[i], names[i]);
  return with_engine_errors([&] { return frame::frame_rename_columns(frame, mapping); });
}

frame::DataFrame select_usecols(frame::DataFrame frame, nb::handle usecols) {
  const frame::NameList names = frame::frame_column_names_owned(frame);
  std::vector<std::string> kept;
  if (PyCallable_Check(usecols.ptr())) {
    const std::vector<types::IndexLabel> labels = frame::frame_column_labels(frame);
    for (std::size_t i = 0; i < names.size(); ++i) {
      nb::object keep = nb::borrow(usecols)(label_to_py(labels[i]));
      const int truth = PyObject_IsTrue(keep.ptr());
      if (truth < 0) throw nb::python_error();
      if (truth == 1) kept.push_back(names[i]);
    }
  } else {
    // A text was refused before the read; any other iterable names columns.
    if (PyUnicode_Check(usecols.ptr())) (void)arg_str_list(usecols, "usecols");
    nb::object iterator = nb::steal(PyObject_GetIter(usecols.ptr()));
    if (!iterator.is_valid()) throw nb::python_error();
    std::vector<std::string> wanted;
    while (true) {
      nb::object item = nb::steal(PyIter_Next(iterator.ptr()));
      if (!item.is_valid()) {
        if (PyErr_Occurred()) throw nb::python_error();
        break;
      }
      wanted.push_back(resolve_column_key(frame, item));
    }
    // Names that match no column fail as the engine's own selection does.
    with_io_errors([&] { io::check_usecols_present(names, wanted); });
    const absl::flat_hash_set<std::string_view> wanted_set(wanted.begin(), wanted.end());
    for (const std::string& name : names) {
      if (wanted_set.contains(name)) kept.push_back(name);
    }
  }
  try {
    return frame::select_columns(frame, kept);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

bool unnamed_name_to_clear(const std::optional<index::LabelName>& name, std::string_view text,
                           const io::CsvReadOptions& options) {
  // Only generated names can stand for an empty header cell.
  if (!name || !name->text.starts_with("Unnamed: ")) return false;
  return header_cell_is_empty(text, options, name->text);
}

frame::DataFrame clear_unnamed_index_names(frame::DataFrame frame, std::string_view text,
                                           const io::CsvReadOptions& options) {
  if (const index::MultiIndex* levels = frame::frame_row_multiindex(frame)) {
    index::LevelNames level_names = levels->names;
    bool changed = false;
    for (std::optional<index::LabelName>& level_name : level_names) {
      if (unnamed_name_to_clear(level_name, text, options)) {
        level_name.reset();
        changed = true;
      }
    }
    if (!changed) return frame;
    index::MultiIndex renamed = index::multiindex_with_names(index::multiindex_clone(*levels), std::move(level_names));
    return with_engine_errors([&] { return frame::frame_with_row_multiindex(std::move(frame), std::move(renamed)); });
  }
  if (!unnamed_name_to_clear(frame.index.name(), text, options)) return frame;
  index::Index unnamed = index::index_clone(frame.index);
  unnamed.set_name(std::nullopt);
  return with_engine_errors([&] { return frame::frame_set_row_index(frame, std::move(unnamed)); });
}

frame::DataFrame set_index_columns(frame::DataFrame frame, nb::handle index_col, std::string_view text,
                                   const io::CsvReadOptions& options) {
  std::vector<std::string> keys;
  if (index_col.ptr() == Py_False) return frame;
  if (PyList_Check(index_col.ptr())) {
    // A snapshot: a key's __index__ may change the list.
    nb::object items = nb::steal(PySequence_List(index_col.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    for (nb::handle item : nb::borrow<nb::list>(items)) keys.push_back(resolve_column_key(frame, item));
  } else {
    keys.push_back(resolve_column_key(frame, index_col));
  }
  if (keys.empty()) return frame;
  if (keys.size() == 1) {
    frame = with_engine_errors([&] { return frame::set_index_keys(frame, std::move(keys)); });
  } else {
    frame = with_engine_errors([&] { return frame::frame_set_index(std::move(frame), std::move(keys), true, "|"); });
  }
  return clear_unnamed_index_names(std::move(frame), text, options);
}

// A decimal integer text within the signed 64-bit range, with an optional sign.
std::optional<std::int64_t> decimal_integer(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // Accumulate as a negative value so that the smallest int64 fits.
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value)) {
      return std::nullopt;
    }
  }
  if (negative) return value;
  if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -value;
}

// Without a header row the engine names the columns by number; they become integer labels.
frame::DataFrame integer_column_labels(frame::DataFrame frame) {
  std::vector<types::IndexLabel> labels;
  bool any = false;
  for (std::string_view name : frame::frame_column_names(frame)) {
    if (std::optional<std::int64_t> v = decimal_integer(name)) {
      labels.push_back(types::IndexLabel::int64(*v));
      any = true;
    } else {
      labels.push_back(types::IndexLabel::utf8(std::string(name)));
    }
  }
  if (!any) return frame;
  return with_engine_errors([&] { return frame_with_column_labels(std::move(frame), labels); });
}

}  // namespace read_csv_finish_local
}  // namespace

std::string read_csv_input(nb::handle source, const ReadCsvArgs& args, io::CsvReadOptions& options,
                           const CsvReadPlan& plan) {
  using namespace read_csv_finish_local;
  std::optional<std::string_view> encoding;
  if (args.encoding) encoding = *args.encoding;
  std::optional<std::string_view> compression;
  if (plan.compression) compression = *plan.compression;
  std::string text = read_source_text(source, encoding, compression);

  if (plan.pattern_sep) {
    const nb::handle engine = kwargs_entry(args.kwargs, "engine");
    auto [rewritten, delimiter] = rewrite_pattern_separator(text, *plan.pattern_sep, options.quotechar, engine);
    text = std::move(rewritten);
    options.delimiter = delimiter;
  }
  if (!plan.skip_blank_lines) text = keep_blank_rows(text, options.delimiter, options.quotechar);
  if (given(args.skiprows)) {
    if (std::optional<std::uint64_t> n = count_if_integer(args.skiprows)) {
      options.header_row = saturating_add(options.header_row, records_in_first_lines(text, *n, options));
    } else {
      text = filter_skipped_rows(text, args.skiprows, options.delimiter, options.quotechar, options.escapechar);
    }
  }
  return text;
}

frame::DataFrame read_and_finish_csv(std::string text, const ReadCsvArgs& args, io::CsvReadOptions& options,
                                     CsvReadPlan& plan) {
  using namespace read_csv_finish_local;
  std::optional<HeaderLevels> levels;
  if (plan.header_list) {
    if (header_list_refused(args, options, plan)) {
      raise_not_supported("read_csv(header=<list>) with names / usecols / a dtype mapping / parse_dates / converters");
    }
    auto [rest, header_levels] =
        split_header_rows(text, *plan.header_list, options.header_row, plan.header_index_positions, options);
    text = std::move(rest);
    levels = std::move(header_levels);
  }

  frame::DataFrame frame = engine_read(text, options);
  if (may_need_reread(frame, plan.dtype)) {
    frame = apply_csv_rereads(std::move(frame), text, options, plan.dtype, args.index_col);
  }

  if (plan.converters.is_valid()) frame = apply_converters(std::move(frame), text, options, plan.converters);
  if (plan.deferred_dates) frame = convert_deferred_dates(std::move(frame), *plan.deferred_dates, plan);
  if (args.names) frame = rename_to_names(std::move(frame), *args.names);
  if (given(args.usecols) && !plan.usecols_in_engine) frame = select_usecols(std::move(frame), args.usecols);
  if (plan.dtype.scalar || !plan.dtype.casts.empty()) frame = apply_csv_casts(std::move(frame), plan.dtype);
  if (given(args.index_col)) frame = set_index_columns(std::move(frame), args.index_col, text, options);
  if (plan.parse_index_dates) {
    if (std::optional<index::Index> dates = parse_index_dates(frame)) {
      frame = with_engine_errors([&] { return frame::frame_set_row_index(frame, std::move(*dates)); });
    }
  }
  if (levels) {
    frame = apply_header_levels(std::move(frame), *levels);
  } else if (!options.header && !args.names) {
    frame = integer_column_labels(std::move(frame));
  }
  if (nb::len(plan.dtype.categoricals) != 0) frame = apply_csv_categoricals(std::move(frame), plan.dtype);
  return frame;
}

}  // namespace qv::py
