// The dummy encoder of get_dummies: one indicator column per distinct value of a column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "types/index_label.h"

namespace qv::py {

// The resolved dtype argument of get_dummies: kind in the low byte, qualifier in the high.
// Kinds: 255 default (bool, boolean for string columns), 0 narrow numpy width (qualifier
// the width tag), 1 narrow nullable width, 2 bool, 3 boolean, 4 int64 (qualifier 1:
// Int64), 5 float64 (qualifier 1: Float64).
struct DummyDtype {
  std::uint16_t code = 255;
  static DummyDtype of(std::uint8_t kind, std::uint8_t qualifier = 0) {
    return {static_cast<std::uint16_t>(kind | (qualifier << 8))};
  }
  std::uint8_t kind() const { return static_cast<std::uint8_t>(code & 0xff); }
  std::uint8_t qualifier() const { return static_cast<std::uint8_t>(code >> 8); }
};

struct LabelledColumn {
  types::IndexLabel label;
  columnar::Column column;
};

// One entry per level in level order: levels sorted (numbers and bools, other kinds,
// texts), a categorical's categories in their order; a last missing level when
// `dummy_na`; the first level left out when `drop_first`. Raises nb::python_error.
std::vector<LabelledColumn> encode_dummies(const columnar::Column& column, bool dummy_na, bool drop_first,
                                           DummyDtype dtype);

}  // namespace qv::py

namespace qv::frame {
struct DataFrame;
}

namespace qv::py {

// The columns get_dummies encodes by default, in column order: categoricals, and columns
// whose user-facing dtype is "category", "object" or "string".
std::vector<std::string> default_dummy_columns(const frame::DataFrame& frame);
// The positions of the columns default_dummy_columns names, one per column.
std::vector<std::uint64_t> default_dummy_positions(const frame::DataFrame& frame);

}  // namespace qv::py
