// isin of Series and DataFrames: every value tested against one list of needles.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "frame/select/column_membership.h"
#include "frame/select/needle_set.h"
#include "types/scalar.h"

namespace qv::frame {

// Columns times rows from which DataFrame isin runs its columns on workers.
inline constexpr std::uint64_t kIsinParallelCells = 16384;

// Needle lists of the dict form, by column-name text.
using IsinNeedleMap = std::map<std::string, std::vector<types::Scalar>, std::less<>>;

// A Bool Series over a copy of the index and the name ("boolean" for a nullable input).
Series series_isin(const Series& series, std::span<const types::Scalar> needles);
// One Bool column per column, under the frame's column labels.
DataFrame frame_isin_values(const DataFrame& frame, std::span<const types::Scalar> needles);
// Each column against its own list; a column without one is all False, a key that
// names no column is ignored.
DataFrame frame_isin_dict(const DataFrame& frame, const IsinNeedleMap& needles);

// The last step of isin and between: a "boolean" result for a nullable source, whose
// missing rows become missing with `propagate_missing`; other sources pass unchanged.
Series nullable_bool_result(const Series& source, Series result, bool propagate_missing);
// One row of that result.
types::Scalar nullable_bool_row(bool source_missing, bool result, bool propagate_missing);

// The membership column of the column at `position` (an absent column is a panic).
Column isin_column_step(const DataFrame& frame, std::uint64_t position, const NeedleSet& set,
                        const DenseInt64Needles* dense);
std::vector<Column> isin_columns_serial(const DataFrame& frame, const NeedleSet& set,
                                        const DenseInt64Needles* dense);

// The needles of the hashed integer path, which only all-Int64 lists reach.
std::vector<std::int64_t> int64_needle_list(std::span<const types::Scalar> needles);

}  // namespace qv::frame
