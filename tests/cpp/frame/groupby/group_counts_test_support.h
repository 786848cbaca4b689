// Readable renderings of grouped results and a few column builders for the tests of
// counts, nunique, any/all, first/last and min/max.
#pragma once

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/groupby_test_support.h"
#include "types/dtype.h"

namespace qv::frame::testing {

// A text column in one contiguous buffer, every row valid.
inline Column text_buffer(const std::vector<std::string>& v) {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  for (const auto& s : v) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    offsets.push_back(bytes.size());
  }
  return columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets));
}

inline Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }

// An Int64 column with missing rows where `valid` is 0.
inline Column nullable_ints(std::vector<std::int64_t> v, const std::vector<std::uint8_t>& valid) {
  std::vector<types::Scalar> cells;
  for (std::size_t i = 0; i < v.size(); ++i) cells.push_back(valid[i] ? types::Scalar::int64(v[i]) : types::Scalar::null());
  return columnar::column_new(types::DType(types::DTypeKind::Int64), std::move(cells));
}

inline std::string cells_text(const Column& c) {
  std::vector<std::string> out;
  for (const types::Scalar& v : columnar::column_values(c)) out.push_back(cell_text(v));
  return joined(out);
}

inline std::string kind_text(const Column& c) { return std::to_string(static_cast<int>(c.dtype().kind())); }

// "[labels] {level|level} name<kind>=values; ..." of a result frame.
inline std::string render(const DataFrame& f) {
  std::string out = "[" + joined(index_texts(f.index)) + "]";
  if (const MultiIndex* mi = frame_row_multiindex(f)) {
    for (std::uint64_t l = 0; l < mi->levels.size(); ++l) out += " {" + joined(level_texts(*mi, l)) + "}";
  }
  const auto names = names_of(f);
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column& c = *frame_column_at(f, j);
    out += " " + names[j] + "<" + kind_text(c) + ">=" + cells_text(c);
  }
  return out;
}

inline std::string render(const Series& s) {
  std::string out = "[" + joined(index_texts(s.index)) + "]";
  if (const auto& mi = s.index.row_multiindex()) {
    for (std::uint64_t l = 0; l < mi->levels.size(); ++l) out += " {" + joined(level_texts(*mi, l)) + "}";
  }
  return out + " <" + kind_text(s.values) + ">=" + cells_text(s.values);
}

}  // namespace qv::frame::testing
