// Per-column type inference of the fast CSV readers: the column's values in their narrowest
// typed form so far, without a Scalar per field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::io {

struct InferInt64 {
  std::vector<std::int64_t> values;
  std::vector<std::uint8_t> flags;  // empty until the first missing value (never here)
  bool has_flags = false;
};
struct InferFloat64 {
  std::vector<double> values;
  std::vector<std::pair<std::uint64_t, std::int64_t>> wide;  // (row, value) beyond 2^53
  bool saw_float = false;
  std::vector<std::uint8_t> flags;
  bool has_flags = false;
};
struct InferBool {
  std::vector<std::uint8_t> values;
  std::vector<std::uint8_t> flags;
  bool has_flags = false;
};
struct InferText {};
struct InferMixed {};

struct ColumnInference {
  std::variant<InferInt64, InferFloat64, InferBool, InferText, InferMixed> state;
  static ColumnInference with_capacity(std::size_t hint);
};

// One column's field texts back to back; offsets start at 0 with one end per row.
struct ColumnTexts {
  std::string bytes;
  std::vector<std::uint64_t> offsets{0};
};

void infer_push_field(ColumnInference& state, std::string_view field);
// Throws IoError of kind Column.
columnar::Column finish_column_state(ColumnInference state, ColumnTexts texts);
// The state of E followed by C; `texts` (E's) gains C's texts.
ColumnInference merge_column_states(ColumnInference earlier, ColumnTexts& texts, ColumnInference chunk,
                                    const ColumnTexts& chunk_texts, std::uint64_t earlier_rows);

}  // namespace qv::io
