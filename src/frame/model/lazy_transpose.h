// TransposePlan: the columns of a transposed frame, built when first read.
//
// Columns are grouped in pages of QV_LAZY_TRANSPOSE_PAGE_LEN positions. A Float64 page
// whose sources are all-valid Float64 or Int64 is one dense block, and its columns are
// views into it; any other page keeps one cell per column. Every cell is filled once
// and shared by all frames holding the plan.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/shared_buf.h"
#include "types/dtype.h"
#include "types/once_cell.h"

namespace qv::frame {

using columnar::Column;

struct BuiltPage {
  std::vector<Column> columns;
};
struct CellPage {
  std::shared_ptr<std::vector<OnceCell<Column>>> cells;
};
using PageContent = std::variant<BuiltPage, CellPage>;
using PageCells = std::vector<OnceCell<PageContent>>;
// Null block: the page has no dense form.
using DenseBlockCells = std::vector<OnceCell<columnar::SharedBuf<double>>>;

struct TransposePlan {
  types::DType dtype;
  std::shared_ptr<const std::vector<Column>> sources;
  std::uint64_t source_count = 0;  // rows of the transposed frame
  std::uint64_t count = 0;         // columns of the transposed frame
  OnceCell<std::shared_ptr<PageCells>> column_pages;
  OnceCell<std::shared_ptr<DenseBlockCells>> dense_blocks;
};
using PlanPtr = std::shared_ptr<const TransposePlan>;

// A plan over `sources` (the source frame's columns in order, `count` rows each).
// The dtype must be Bool, Int64, Float64, Utf8, Timedelta64 or naive Datetime64.
PlanPtr transpose_plan_new(types::DType dtype, std::vector<Column> sources, std::uint64_t count);

// The page length L, read once per process.
std::uint64_t read_transpose_page_env();
// The rule behind it: trimmed unsigned decimal with an optional "+"; 256 when absent,
// invalid, too large or 0.
std::uint64_t parse_transpose_page_len(std::optional<std::string_view> raw);

std::uint64_t transpose_page_count(const TransposePlan& plan);
std::shared_ptr<PageCells> new_column_page_cells(const TransposePlan& plan);
std::shared_ptr<DenseBlockCells> new_dense_block_cells(const TransposePlan& plan);

// Typed gathers of row r across the sources (one transposed column's worth each).
std::vector<std::uint8_t> transpose_gather_bool(std::span<const Column> sources, std::uint64_t r);
// Appends values and validity bytes (1 = present).
void transpose_gather_int64(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out,
                            std::vector<std::uint8_t>& valid);
// A valid row or a stored NaN keeps its float; other rows are missing.
void transpose_gather_float64(std::span<const Column> sources, std::uint64_t r, std::vector<double>& out,
                              std::vector<std::uint8_t>& valid);
void transpose_gather_datetime(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out);
void transpose_gather_timedelta(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out);

// The dense block of page g, or null when some source is not all-valid Float64/Int64.
columnar::SharedBuf<double> transpose_dense_block(const TransposePlan& plan, std::uint64_t page);
// Builds the column at position p afresh, without touching the caches.
Column transpose_build_column(const TransposePlan& plan, std::uint64_t p);
// The column at position p through its page (p < count is checked by the caller;
// violated, it is a panic).
const Column& transpose_plan_column(const TransposePlan& plan, std::uint64_t p);
// Every column in position order: cached ones shared, the rest built without caching.
std::vector<Column> transpose_all_columns(const TransposePlan& plan);

}  // namespace qv::frame
