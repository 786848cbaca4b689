// Frames over chosen row labels and readers of their cells, for the tests of the
// frame-with-frame arithmetic and its alignment.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame_test_support.h"
#include "index/index_build.h"
#include "types/scalar.h"
#include "types/scalar_convert.h"

namespace qv::frame::arith_testing {

using Cells = std::vector<std::optional<double>>;  // none: a missing cell

inline Column floats(const Cells& cells) {
  std::vector<double> v;
  for (const auto& c : cells) v.push_back(c.value_or(testing::kNaN));
  return columnar::column_from_f64_vec(std::move(v));
}

// The named columns in order over Int64 row labels.
inline DataFrame frame_on(std::vector<std::int64_t> rows, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(index::index_from_int64_vec(std::move(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
}

// Column j's cells as numbers (Bool as 1 / 0); missing values are none.
inline Cells cells(const DataFrame& f, std::uint64_t j) {
  const Column* c = frame_column_at(f, j);
  EXPECT_NE(c, nullptr);
  Cells out;
  if (c == nullptr) return out;
  const auto values = columnar::column_values(*c);
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!columnar::validity_is_valid(c->validity(), i) || values[i].is_missing()) {
      out.emplace_back();
    } else {
      out.emplace_back(types::scalar_to_number(values[i]));
    }
  }
  return out;
}

inline std::vector<std::int64_t> rows_of(const DataFrame& f) {
  std::vector<std::int64_t> out;
  for (const auto& l : index::index_values_slice(f.index)) out.push_back(l.as_int64());
  return out;
}


}  // namespace qv::frame::arith_testing
