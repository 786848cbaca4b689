// Small builders and readers shared by the merge key tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "types/scalar_display.h"
#include "join/join_keys.h"

namespace qv::join::testing {

using columnar::Column;
using types::Scalar;

inline Column ints(std::vector<std::int64_t> v) { return columnar::column_from_i64_vec(std::move(v)); }
inline Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
inline Column stamps(std::vector<std::int64_t> v) { return columnar::column_from_datetime_vec(std::move(v)); }
inline Column durations(std::vector<std::int64_t> v) {
  const auto n = v.size();
  return columnar::column_from_timedelta_vec_with_validity(std::move(v), columnar::validity_new_all_valid(n));
}
inline Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_new(types::DType(types::DTypeKind::Utf8), std::move(s));
}
inline Column of(types::DTypeKind kind, std::vector<Scalar> v) {
  return columnar::column_new(types::DType(kind), std::move(v));
}

// The bare text of a CompatibilityRejected, another error's message, or "no error".
template <class F>
std::string rejection_of(F&& f) {
  try {
    f();
  } catch (const frame::FrameError& e) {
    return e.kind() == frame::FrameError::Kind::CompatibilityRejected ? e.text() : e.message();
  } catch (const qv::Error& e) {
    return e.message();
  }
  return "no error";
}

inline std::string pos_text(const OptPosition& p) { return p ? std::to_string(*p) : "-"; }

// "(0,1) (1,-)" for pairs; "-" marks an absent side.
inline std::string pairs_text(const JoinPairs& p) {
  std::string out;
  for (std::uint64_t k = 0; k < p.size(); ++k) {
    if (k) out += ' ';
    out += "(" + pos_text(p.left[k]) + "," + pos_text(p.right[k]) + ")";
  }
  return out;
}
inline std::string matches_text(const MatchVector& m) {
  std::string out;
  for (std::uint64_t k = 0; k < m.size(); ++k) out += (k ? " " : "") + pos_text(m[k]);
  return out;
}

// A frame of the named columns, in order, over a default range index.
inline frame::DataFrame frame_of(std::vector<std::pair<std::string, Column>> pairs) {
  frame::NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  const auto rows = pairs.empty() ? 0 : static_cast<std::int64_t>(columnar::column_len(pairs.front().second));
  return frame::frame_from_store(index::default_range_index(rows), std::nullopt,
                                 frame::column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
}

// A column's cells as space-separated texts ("NaN" for a missing one).
inline std::string cells(const Column& c) {
  std::string out;
  for (const auto& v : columnar::column_values(c)) {
    if (!out.empty()) out += ' ';
    if (v.is_missing()) out += "NaN";
    else if (v.is(types::ScalarTag::Float64)) out += fmt::format("{}", v.as_f64());
    else if (v.is(types::ScalarTag::Utf8)) out += v.as_utf8();
    else out += types::scalar_to_string(v);
  }
  return out;
}
inline std::string col(const frame::DataFrame& f, std::uint64_t j) { return cells(*frame::frame_column_at(f, j)); }

}  // namespace qv::join::testing
