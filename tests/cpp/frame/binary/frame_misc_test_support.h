// Frames with chosen row labels and readers of float results, for the equality,
// compare, combine_first and dot tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame_test_support.h"
#include "index/index.h"
#include "types/scalar.h"

namespace qv::frame::misc_testing {

inline Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
inline Column scalars(std::vector<types::Scalar> v) { return columnar::column_from_scalars(std::move(v)); }

inline index::LabelVec int_labels(std::vector<std::int64_t> v) {
  index::LabelVec out;
  for (auto x : v) out.push_back(IndexLabel::int64(x));
  return out;
}
inline index::LabelVec text_labels(std::vector<std::string> v) {
  index::LabelVec out;
  for (auto& x : v) out.push_back(IndexLabel::utf8(x));
  return out;
}

// The named columns in order over the given row labels.
inline DataFrame frame_on(index::LabelVec rows, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(index::index_new(std::move(rows)), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

// Column j's values as floats, a missing row as NaN.
inline std::vector<double> float_values(const DataFrame& f, std::uint64_t j) {
  std::vector<double> out;
  for (const auto& v : columnar::column_values(*frame_column_at(f, j)))
    out.push_back(v.is_missing() ? testing::kNaN
                  : v.is(types::ScalarTag::Int64) ? static_cast<double>(v.as_int64())
                                                  : v.as_f64());
  return out;
}

// Float lists equal, NaN matching NaN, bit for bit otherwise.
inline bool same_floats(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  }
  return true;
}

inline std::vector<std::string> row_texts(const DataFrame& f) { return testing::index_texts(f.index); }

}  // namespace qv::frame::misc_testing
