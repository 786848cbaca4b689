// Small columns, frames and readers shared by the frame tests.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/scalar_display.h"

namespace qv::frame::testing {

// A Series named "s" over a default range index.
inline Series series_of(columnar::Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new_named_str("s", index::default_range_index(n), std::move(values));
}
inline Series float_series(std::vector<double> v) { return series_of(columnar::column_from_f64_vec(std::move(v))); }

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

inline Column ints(std::vector<std::int64_t> v) { return columnar::column_from_i64_vec(std::move(v)); }
inline Column objects(std::vector<types::Scalar> v) { return columnar::column_object_from_scalars(std::move(v)); }
// Texts in one contiguous buffer.
inline Column text_buffer(const std::vector<std::string>& texts) {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  for (const auto& t : texts) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    offsets.push_back(bytes.size());
  }
  return columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets));
}

// The first value of an Int64 column.
inline std::int64_t first(const Column& c) { return (*columnar::column_i64_slice(c))[0]; }

// The values of the frame's Int64 column at position j.
inline std::vector<std::int64_t> column_values(const DataFrame& f, std::uint64_t j) {
  auto s = *columnar::column_i64_slice(*frame_column_at(f, j));
  return {s.begin(), s.end()};
}

// The named columns in order over a default range index as long as the first column.
inline DataFrame frame_of(std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  const auto rows = static_cast<std::int64_t>(columnar::column_len(pairs.front().second));
  return frame_from_store(index::default_range_index(rows), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

// The texts of one level's labels.
inline std::vector<std::string> level_texts(const MultiIndex& mi, std::uint64_t level) {
  std::vector<std::string> out;
  const Index flat = index::multiindex_level_index(mi, level);
  for (const auto& l : index::index_values_slice(flat)) out.push_back(types::label_to_string(l));
  return out;
}

// The bare text of a CompatibilityRejected, the message of another engine error, or
// "no error".
template <class F>
std::string rejection_of(F&& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.kind() == FrameError::Kind::CompatibilityRejected ? e.text() : e.message();
  } catch (const qv::Error& e) {
    return e.message();
  }
  return "no error";
}

inline std::vector<std::string> names_of(const DataFrame& f) { return frame_column_names_owned(f); }

inline std::vector<std::string> index_texts(const Index& index) {
  std::vector<std::string> out;
  for (const auto& l : index::index_values_slice(index)) out.push_back(types::label_to_string(l));
  return out;
}

// A cell as the Series tests compare it: ints plainly, floats in shortest form, missing
// as NaN, texts bare.
inline std::string cell_text(const types::Scalar& v) {
  if (v.is_missing()) return "NaN";
  if (v.is(types::ScalarTag::Float64)) return fmt::format("{}", v.as_f64());
  if (v.is(types::ScalarTag::Utf8)) return v.as_utf8();
  return types::scalar_to_string(v);
}
inline std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}
// A Series' labels and values, comma-joined.
inline std::string labels_of(const Series& x) { return joined(index_texts(x.index)); }
inline std::string values_of(const Series& x) {
  std::vector<std::string> out;
  for (const types::Scalar& v : columnar::column_values(x.values)) out.push_back(cell_text(v));
  return joined(out);
}

inline types::DTypeKind kind_at(const DataFrame& f, std::uint64_t j) { return frame_column_at(f, j)->dtype().kind(); }

// The message of the engine error `f` throws, or "no error".
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const qv::Error& e) {
    return e.message();
  }
  return "no error";
}

// The panic text `f` raises, or "no panic".
template <class F>
std::string panic_of(F&& f) {
  try {
    f();
  } catch (const qv::Panic& p) {
    return p.message();
  }
  return "no panic";
}

}  // namespace qv::frame::testing
