// Small Series builders and readers shared by the Series arithmetic tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/binary/alignment.h"
#include "frame/binary/series_arith.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "frame_test_support.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame::series_testing {

using types::IndexLabel;
using types::Scalar;

inline Index text_index(const std::vector<std::string>& labels) {
  index::LabelVec v;
  for (const auto& l : labels) v.push_back(IndexLabel::utf8(l));
  return index::index_new(std::move(v));
}
inline Index int_index(const std::vector<std::int64_t>& labels) {
  index::LabelVec v;
  for (auto l : labels) v.push_back(IndexLabel::int64(l));
  return index::index_new(std::move(v));
}

inline Series named(std::string name, Index index, Column values) {
  return series_new(index::label_name_from_str(name), std::move(index), std::move(values));
}
inline Series on_range(Column values, std::string name = "") {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return named(std::move(name), index::default_range_index(n), std::move(values));
}

inline Column f64s(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
inline Column i64s(std::vector<std::int64_t> v) { return columnar::column_from_i64_vec(std::move(v)); }
inline Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }
inline Column texts(std::vector<std::optional<std::string>> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(t ? Scalar::utf8(*t) : Scalar::null());
  return columnar::column_from_scalars(std::move(s));
}
inline Column durations(std::vector<std::int64_t> ns) {
  const std::uint64_t n = ns.size();
  columnar::WordVec words(columnar::word_count_for(n), 0);
  for (std::uint64_t i = 0; i < n; ++i)
    if (ns[i] != INT64_MIN) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  return columnar::column_from_timedelta_vec_with_validity(std::move(ns),
                                                           columnar::validity_from_words(std::move(words), n));
}

// Float values with missing rows as NaN.
inline std::vector<double> as_doubles(const Column& c) {
  std::vector<double> out;
  for (const Scalar& v : columnar::column_values(c)) {
    if (v.is(types::ScalarTag::Float64)) out.push_back(v.as_f64());
    else if (v.is(types::ScalarTag::Int64)) out.push_back(static_cast<double>(v.as_int64()));
    else out.push_back(std::nan(""));
  }
  return out;
}
// Nanoseconds, none for a missing row.
inline std::vector<std::optional<std::int64_t>> as_nanos(const Column& c) {
  std::vector<std::optional<std::int64_t>> out;
  for (const Scalar& v : columnar::column_values(c)) {
    if (v.is_missing()) out.emplace_back();
    else if (v.is(types::ScalarTag::Timedelta64)) out.emplace_back(v.as_timedelta_ns());
    else if (v.is(types::ScalarTag::Datetime64)) out.emplace_back(v.as_datetime_ns());
    else if (v.is(types::ScalarTag::Int64)) out.emplace_back(v.as_int64());
    else out.emplace_back();
  }
  return out;
}
using testing::index_texts;
using testing::rejection_of;

}  // namespace qv::frame::series_testing
