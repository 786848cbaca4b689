// Small columns shared by the row reduction and all/any tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame::row_testing {

inline Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
inline Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }
inline Column scalars(std::vector<types::Scalar> v) { return columnar::column_from_scalars(std::move(v)); }
inline Column texts(std::vector<std::string> v) {
  std::vector<types::Scalar> s;
  for (auto& t : v) s.push_back(types::Scalar::utf8(t));
  return columnar::column_from_scalars(std::move(s));
}
inline Column durations(std::vector<std::int64_t> ns) {
  std::vector<types::Scalar> s;
  for (auto x : ns) s.push_back(types::Scalar::timedelta64(x));
  return columnar::column_new(types::DType(types::DTypeKind::Timedelta64), std::move(s));
}
// A frame with rows but no columns.
inline DataFrame rows_without_columns(std::int64_t rows) {
  return frame_from_store(index::default_range_index(rows), std::nullopt, column_store_from_pairs({}), {},
                          std::nullopt);
}

}  // namespace qv::frame::row_testing
