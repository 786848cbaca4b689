// Header lists: several header rows become the levels of the column labels.
#include "python/readers/csv_read_plan.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_views.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "io/io_error.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/io/io_errors.h"
#include "python/readers/csv_rows.h"

namespace qv::py {

namespace {
namespace csv_header_levels_local {

constexpr std::string_view kIndexByName = "read_csv(header=<list>, index_col=<name>)";
constexpr std::string_view kIndexColTrueText = "index_col=True is not a column; give a column position or name";

// A non-negative Python int (bools excluded: True is no position here either).
std::optional<std::uint64_t> position_of(nb::handle value) {
  if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) return std::nullopt;
  const unsigned long long v = PyLong_AsUnsignedLongLong(value.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

// The fields of the first record a row reads as; none when it reads as nothing.
std::vector<std::string> first_record(std::string_view row, const io::CsvReadOptions& options) {
  std::vector<std::vector<std::string>> records = split_row_fields(row, options);
  if (records.empty()) return {};
  return std::move(records.front());
}

bool reads_as_nothing(std::string_view row) {
  return row.find_first_not_of("\r\n") == std::string_view::npos;
}

}  // namespace csv_header_levels_local
}  // namespace

std::vector<std::uint64_t> header_list_index_positions(nb::handle index_col) {
  using namespace csv_header_levels_local;
  if (!index_col.is_valid() || index_col.is_none() || index_col.ptr() == Py_False) return {};
  if (index_col.ptr() == Py_True) raise_value_error(kIndexColTrueText);
  if (auto p = position_of(index_col)) return {*p};
  if (PyList_Check(index_col.ptr()) || PyTuple_Check(index_col.ptr())) {
    std::vector<std::uint64_t> out;
    nb::object items = nb::steal(PySequence_Fast(index_col.ptr(), "index_col"));
    if (!items.is_valid()) throw nb::python_error();
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
      nb::handle item = PySequence_Fast_GET_ITEM(items.ptr(), i);
      auto p = position_of(item);
      if (!p) raise_not_supported(kIndexByName);
      out.push_back(*p);
    }
    return out;
  }
  raise_not_supported(kIndexByName);
}

std::pair<std::string, HeaderLevels> split_header_rows(std::string_view text,
                                                       std::span<const std::uint64_t> header_rows,
                                                       std::uint64_t skipped,
                                                       std::span<const std::uint64_t> index_positions,
                                                       const io::CsvReadOptions& options) {
  using namespace csv_header_levels_local;
  const std::vector<std::string_view> rows = split_csv_rows(text, options.delimiter, options.quotechar, options.lineterminator.value_or('\n'), options.escapechar);
  const std::uint64_t skip = std::min<std::uint64_t>(skipped, rows.size());
  const std::uint64_t left = rows.size() - skip;
  const std::uint64_t last = header_rows.empty() ? 0 : *std::max_element(header_rows.begin(), header_rows.end());
  if (header_rows.empty() || last >= left) {
    raise_py(ExcClass::ParserError,
             fmt::format("Passed header=[{}], len of {}, but only {} lines in file", fmt::join(header_rows, ","),
                         header_rows.size(), left));
  }

  HeaderLevels levels;
  levels.index_positions.assign(index_positions.begin(), index_positions.end());
  for (std::uint64_t r : header_rows) levels.levels.push_back(first_record(rows[skip + r], options));

  std::uint64_t data_start = last + 1;
  if (!index_positions.empty() && data_start < left) {
    std::vector<std::string> fields = first_record(rows[skip + data_start], options);
    const std::uint64_t empty =
        static_cast<std::uint64_t>(std::count_if(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); }));
    const std::uint64_t need = fields.size() > index_positions.size() ? fields.size() - index_positions.size() : 0;
    if (empty >= need) {
      levels.index_name_row = std::move(fields);
      ++data_start;
    }
  }

  std::string out;
  for (std::uint64_t i = 0; i < skip; ++i) out.append(rows[i]);
  for (std::uint64_t i = skip + data_start; i < rows.size(); ++i) out.append(rows[i]);
  return {std::move(out), std::move(levels)};
}

std::vector<std::vector<std::string>> split_row_fields(std::string_view row, const io::CsvReadOptions& options) {
  using namespace csv_header_levels_local;
  if (reads_as_nothing(row)) return {};
  io::CsvReadOptions own;
  own.header = false;
  own.delimiter = options.delimiter;
  own.quotechar = options.quotechar;
  own.escapechar = options.escapechar;
  own.doublequote = options.doublequote;
  own.skipinitialspace = options.skipinitialspace;
  own.lineterminator = options.lineterminator;
  own.comment = options.comment;
  own.decimal = '.';
  own.na_filter = false;

  const frame::DataFrame shape = with_io_errors([&] { return io::read_csv_frame(row, own); });
  own.dtype.emplace();
  for (std::string& name : frame::frame_column_names_owned(shape)) (*own.dtype)[std::move(name)] = types::DTypeKind::Utf8;
  const frame::DataFrame texts = with_io_errors([&] { return io::read_csv_frame(row, own); });

  const auto [rows, cols] = frame::frame_shape(texts);
  std::vector<std::vector<std::string>> out(rows, std::vector<std::string>(cols));
  for (std::uint64_t c = 0; c < cols; ++c) {
    const columnar::Column* column = frame::frame_column_at(texts, c);
    if (column == nullptr) continue;
    for (std::uint64_t r = 0; r < rows; ++r) {
      const types::Scalar* value = columnar::column_value_at(*column, r);
      if (value != nullptr && value->is(types::ScalarTag::Utf8)) out[r][c] = value->as_utf8();
    }
  }
  return out;
}

frame::DataFrame apply_header_levels(frame::DataFrame frame, const HeaderLevels& levels) {
  std::size_t width = 0;
  for (const auto& row : levels.levels) width = std::max(width, row.size());
  const auto is_index = [&](std::uint64_t j) {
    return std::find(levels.index_positions.begin(), levels.index_positions.end(), j) != levels.index_positions.end();
  };

  std::vector<index::RowTuple> tuples;
  for (std::uint64_t j = 0; j < width; ++j) {
    if (is_index(j)) continue;
    index::RowTuple tuple;
    tuple.reserve(levels.levels.size());
    for (std::uint64_t i = 0; i < levels.levels.size(); ++i) {
      const auto& row = levels.levels[i];
      if (j < row.size() && !row[j].empty()) {
        tuple.push_back(types::IndexLabel::utf8(row[j]));
      } else {
        tuple.push_back(types::IndexLabel::utf8(fmt::format("Unnamed: {}_level_{}", j, i)));
      }
    }
    tuples.push_back(std::move(tuple));
  }

  // A level is named by its field over the first index column, when there is one.
  index::LevelNames names;
  for (const auto& row : levels.levels) {
    std::optional<index::LabelName> name;
    if (!levels.index_positions.empty()) {
      const std::uint64_t p = levels.index_positions.front();
      if (p < row.size() && !row[p].empty()) name = index::label_name_from_str(row[p]);
    }
    names.push_back(std::move(name));
  }

  index::MultiIndex columns = [&] {
    try {
      return index::multiindex_from_tuples_named(std::move(tuples), std::move(names));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }();
  frame = frame_relabel_axes(std::move(frame), std::move(columns));

  if (levels.index_positions.empty()) return frame;
  index::LevelNames index_names;
  for (std::uint64_t p : levels.index_positions) {
    std::optional<index::LabelName> name;
    if (levels.index_name_row && p < levels.index_name_row->size() && !(*levels.index_name_row)[p].empty()) {
      name = index::label_name_from_str((*levels.index_name_row)[p]);
    }
    index_names.push_back(std::move(name));
  }
  return with_engine_errors([&]() -> frame::DataFrame {
    if (const index::MultiIndex* rows = frame::frame_row_multiindex(frame)) {
      index::MultiIndex renamed = index::multiindex_with_names(*rows, std::move(index_names));
      return frame::frame_with_row_multiindex(std::move(frame), std::move(renamed));
    }
    if (index_names.size() != 1) return std::move(frame);
    index::Index named = frame.index;
    named.set_name(std::move(index_names.front()));
    return frame::frame_set_row_index(frame, std::move(named));
  });
}

}  // namespace qv::py
