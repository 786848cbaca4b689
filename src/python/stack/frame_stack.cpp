// DataFrame.stack: argument checks, the route choice and the one-level column axis.
#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/series.h"
#include "frame/reshape/stack_cells.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

namespace {
namespace frame_stack_local {

constexpr std::string_view kDeprecation =
    "The previous implementation of stack is deprecated and will be removed in a future version of dizuro. "
    "See the What's New notes for dizuro 2.1.0 for details. Specify future_stack=True to adopt the new "
    "implementation and silence this warning.";

// The level as a number (-1 when absent) or as a text.
struct LevelArg {
  std::int64_t number = -1;
  std::optional<std::string> text;
};

LevelArg read_level(nb::handle level) {
  LevelArg out;
  if (!level.is_valid() || level.is_none()) return out;
  if (PyIndex_Check(level.ptr())) {
    nb::object as_int = nb::steal(PyNumber_Index(level.ptr()));
    if (as_int.is_valid()) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
      if (overflow == 0 && !(v == -1 && PyErr_Occurred())) {
        out.number = v;
        return out;
      }
    }
    PyErr_Clear();
  }
  out.text = nb::cast<std::string>(nb::str(level));
  return out;
}

constexpr std::uint64_t kParallelCells = std::uint64_t{1} << 16;

// The pair codes a two-level MultiIndex would number for the stacked labels, found from the
// row labels and the column labels alone: row r's cells come together, column c's label at
// every c. Codes are numbered by first appearance among the kept cells; none past the caps
// the MultiIndex puts on a code table.
std::optional<index::PairCodes> stacked_pair_codes(const LabelVec& row_labels,
                                                   const std::vector<types::IndexLabel>& column_labels,
                                                   std::span<const std::uint64_t> offsets,
                                                   std::span<const std::uint64_t> positions) {
  const std::uint64_t rows = row_labels.size();
  const std::uint64_t cols = column_labels.size();
  const std::uint64_t total = positions.size();
  if (total == 0) return std::nullopt;
  constexpr std::uint64_t kMaxCodes = std::uint64_t{1} << 32;
  const std::uint64_t limit = index::multiindex_pair_cell_limit(total);
  const std::span<const types::IndexLabel> row_arrays[] = {row_labels};
  // Strictly increasing integer labels (a default row index above all) are their own codes.
  const bool increasing = rows <= kMaxCodes && std::all_of(row_labels.begin(), row_labels.end(), [](const auto& l) {
    return l.is(types::IndexLabelKind::Int64);
  }) && std::adjacent_find(row_labels.begin(), row_labels.end(), [](const auto& a, const auto& b) {
    return a.as_int64() >= b.as_int64();
  }) == row_labels.end();
  std::optional<index::LabelNumbering> row_numbering;
  if (increasing) {
    row_numbering.emplace();
    row_numbering->codes.emplace_back(rows);
    std::iota(row_numbering->codes[0].begin(), row_numbering->codes[0].end(), std::uint32_t{0});
    row_numbering->distinct.resize(rows);
  } else {
    row_numbering = index::number_labels(row_arrays, kMaxCodes);
  }
  const std::span<const types::IndexLabel> col_arrays[] = {column_labels};
  auto col_numbering = index::number_labels(col_arrays, kMaxCodes);
  if (!row_numbering || !col_numbering) return std::nullopt;
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  // Renumber by first appearance among the kept cells: a row or column without one has none.
  auto renumber = [&](const std::vector<std::uint32_t>& codes, std::uint64_t distinct, auto&& visit) {
    std::vector<std::uint32_t> fresh(distinct, kUnseen);
    std::uint32_t next = 0;
    visit([&](std::uint64_t item) {
      std::uint32_t& f = fresh[codes[item]];
      if (f == kUnseen) f = next++;
    });
    return std::pair{std::move(fresh), std::uint64_t{next}};
  };
  const std::vector<std::uint32_t>& rcodes = row_numbering->codes[0];
  const std::vector<std::uint32_t>& ccodes = col_numbering->codes[0];
  auto [row_map, card0] = renumber(rcodes, row_numbering->distinct.size(), [&](auto&& f) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (offsets[r + 1] > offsets[r]) f(r);
    }
  });
  auto [col_map, card1] = renumber(ccodes, col_numbering->distinct.size(), [&](auto&& f) {
    for (std::uint64_t p : positions) f(p % cols);
  });
  if (card0 > std::min(limit, kMaxCodes) || card1 > std::min(limit / card0, kMaxCodes)) return std::nullopt;
  std::vector<std::uint32_t> first(total);
  std::vector<std::uint32_t> second(total);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint32_t code = row_map[rcodes[r]];
    for (std::uint64_t i = offsets[r]; i < offsets[r + 1]; ++i) {
      first[i] = code;
      second[i] = col_map[ccodes[positions[i] - r * cols]];
    }
  }
  index::PairCodes out;
  out.push_back(std::move(first));
  out.push_back(std::move(second));
  return out;
}

std::string name_text(const std::optional<index::LabelName>& name) { return name ? name->text : "None"; }

nb::object stack_one_level(const frame::DataFrame& frame, bool drop_missing) {
  const frame::DataFrame cells = with_engine_errors([&] { return frame::frame_stack_cells(frame); });
  const auto cell_names = frame::frame_column_names(cells);
  const columnar::Column* values = cell_names.empty() ? nullptr : frame::frame_column(cells, cell_names.front());
  if (values == nullptr) raise_not_supported("stack of a frame without columns");

  const auto [rows, cols] = frame::frame_shape(frame);
  RowLevels levels = frame_row_levels(frame);
  levels.names.push_back(frame.columns.name ? std::optional(index::label_name_clone(*frame.columns.name))
                                            : std::nullopt);
  std::vector<types::IndexLabel> column_labels;
  std::vector<std::string> column_texts;
  for (std::uint64_t c = 0; c < cols; ++c) {
    std::string name = frame::column_name_at(frame, c).value_or(std::string());
    column_labels.push_back(frame::frame_column_label(frame, name));
    column_texts.push_back(std::move(name));
  }
  const auto row_flat = index::index_values_slice(frame.index);
  // Where each row's kept cells start among the result's rows.
  std::vector<std::uint64_t> offsets(rows + 1, 0);
  const columnar::ValidityMask& validity = values->validity();
  const bool keep_all = !drop_missing || columnar::validity_all_valid(validity);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::uint64_t kept = cols;
    if (!keep_all) {
      kept = 0;
      for (std::uint64_t c = 0; c < cols; ++c) kept += columnar::validity_is_valid(validity, r * cols + c) ? 1 : 0;
    }
    offsets[r + 1] = offsets[r] + kept;
  }
  const std::uint64_t total = offsets[rows];
  const std::size_t nrow_levels = levels.labels.size();
  std::vector<LabelVec> arrays(nrow_levels + 2);
  std::vector<std::uint64_t> positions(total);
  // Sizing the label arrays touches every page of them: one worker per array.
  if (total >= kParallelCells && columnar::worker_pool_size() > 1) {
    columnar::par_chunks_indexed(std::span<LabelVec>(arrays), 1, [&](std::span<LabelVec> chunk, std::uint64_t, std::uint64_t) {
      for (LabelVec& a : chunk) a.resize(total);
    });
  } else {
    for (LabelVec& a : arrays) a.resize(total);
  }
  LabelVec flat = std::move(arrays.back());
  arrays.pop_back();
  // Rows fill disjoint slices of the pre-sized arrays, so ranges of rows run side by side.
  auto fill = [&](std::uint64_t begin, std::uint64_t end) {
    std::string row_text;
    for (std::uint64_t r = begin; r < end; ++r) {
      row_text.clear();
      types::label_display(row_flat[r], row_text);
      row_text += '|';
      std::uint64_t i = offsets[r];
      for (std::uint64_t c = 0; c < cols; ++c) {
        const std::uint64_t p = r * cols + c;
        if (!keep_all && !columnar::validity_is_valid(validity, p)) continue;
        for (std::size_t l = 0; l < nrow_levels; ++l) arrays[l][i] = levels.labels[l][r];
        arrays.back()[i] = column_labels[c];
        std::string text;
        text.reserve(row_text.size() + column_texts[c].size());
        text += row_text;
        text += column_texts[c];
        flat[i] = types::IndexLabel::utf8(std::move(text));
        positions[i] = p;
        ++i;
      }
    }
    return columnar::Done{};
  };
  const std::uint64_t workers = total >= kParallelCells ? columnar::worker_pool_size() : 1;
  if (workers > 1) {
    columnar::par_row_ranges_scope(rows, columnar::ceil_div(rows, workers), fill, columnar::fan_out_text::kStackLabel);
  } else {
    fill(0, rows);
  }
  std::optional<index::PairCodes> pair_codes;
  if (nrow_levels == 1) pair_codes = stacked_pair_codes(levels.labels[0], column_labels, offsets, positions);
  index::Index idx = index::index_new({});
  try {
    index::MultiIndex mi;
    if (nrow_levels == 1) {
      // The codes are known from the row and column labels: no hashing of every cell.
      levels.names.resize(arrays.size());
      mi.levels = std::move(arrays);
      mi.names = std::move(levels.names);
      mi.pair_codes = std::move(pair_codes);
    } else {
      mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(levels.names));
    }
    idx = index::index_with_row_multiindex(index::index_new(std::move(flat)), std::move(mi));
  } catch (const qv::Error& e) {
    throw index_error_to_value_error(e);
  }
  try {
    return new_series_object(frame::series_new_named_str("", std::move(idx), columnar::column_take(*values, positions)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace frame_stack_local
}  // namespace

nb::object py_frame_stack(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace frame_stack_local;
  static const Signature sig("DataFrame.stack", {pos("level"), pos("dropna"), pos("sort"), pos("future_stack")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<bool> dropna = a.given(1) ? arg_opt_bool(a[1], "dropna") : std::nullopt;
  const std::optional<bool> sort = a.given(2) ? arg_opt_bool(a[2], "sort") : std::nullopt;
  const bool future_stack = arg_flag(a, 3, "future_stack", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& frame = ref->value;
  const nb::handle level = a.given(0) ? a[0] : nb::handle();

  if (future_stack && dropna) {
    raise_value_error(
        "dropna must be unspecified with future_stack=True as the new implementation does not introduce rows of "
        "NA values. This argument will be removed in a future version of dizuro.");
  }
  if (future_stack && sort) {
    raise_value_error(
        "Cannot specify sort with future_stack=True, this argument will be removed in a future version of dizuro. "
        "Sort the result using .sort_index instead.");
  }
  if (future_stack && frame.column_multiindex) return stack_future_columns(frame, *frame.column_multiindex, level);

  LevelArg parsed = read_level(level);
  if (frame.column_multiindex) {
    const index::MultiIndex& mi = *frame.column_multiindex;
    if (parsed.text) parsed.number = static_cast<std::int64_t>(resolve_level(nb::str(parsed.text->c_str()), mi));
    const bool accepted = index::multiindex_nlevels(mi) == 2 && (parsed.number == 1 || parsed.number == -1) &&
                          dropna != false && sort != false && frame::frame_row_multiindex(frame) == nullptr;
    if (!accepted) {
      raise_not_supported(
          "stack of a MultiIndex column axis other than its last of two levels under dizuro 2.2's default "
          "implementation");
    }
    warn_future(kDeprecation);
    return stack_two_level_columns(frame, mi);
  }
  if (parsed.text) {
    if (!frame.columns.name || frame.columns.name->text != *parsed.text) {
      raise_key_error(fmt::format("Requested level ({}) does not match index name ({})", *parsed.text,
                                  name_text(frame.columns.name)));
    }
  } else if (parsed.number > 0) {
    raise_index_error(fmt::format("Too many levels: Index has only 1 level, not {}", parsed.number + 1));
  } else if (parsed.number < -1) {
    raise_index_error(
        fmt::format("Too many levels: Index has only 1 level, {} is not a valid level number", parsed.number));
  }
  bool drop_missing = false;
  if (!future_stack) {
    if (dropna || sort) warn_future(kDeprecation);
    drop_missing = dropna != false;
  }
  return stack_one_level(frame, drop_missing);
}

}  // namespace qv::py
