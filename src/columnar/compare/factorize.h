// Factorisation: one column into codes (an Int64 per row naming its distinct value)
// and uniques (the distinct values).
//
// Uniques are numbered in order of first appearance; only `sort` reorders them
// afterwards (ascending, missing last). Typed backings are read in place; only the
// general route materialises Scalars. Values of different kinds never share a code
// (Int64 1, Float64 1.0 and Bool true are three uniques); Object values are equal
// when their host objects say so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::columnar {

struct Factorized {
  Column codes;    // Int64, every row valid; -1 for a missing row under the sentinel
  Column uniques;  // one row per distinct value
};

// With `use_na_sentinel` missing rows get code -1; without it the first missing value
// becomes a unique of its own that every missing row shares. Throws the error of
// building the uniques in the column's dtype (general route only).
Factorized column_factorize(const Column& column, bool sort, bool use_na_sentinel);

struct I64Factorized {
  std::vector<std::int64_t> codes;
  std::vector<std::int64_t> uniques;
};
// Codes and uniques of plain integers; never fails.
I64Factorized factorize_i64_values(std::span<const std::int64_t> values, bool sort);

// Codes and uniques shared from the dictionary codes a text column already holds;
// none when the column has none or has a missing row.
std::optional<Factorized> factorize_dictionary_utf8(const Column& column);

}  // namespace qv::columnar
