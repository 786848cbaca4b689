// Better dtypes chosen from a column's values: object inference and the nullable
// conversion of convert_dtypes.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/model/series.h"

namespace qv::frame {

// The convert_dtypes flags, one byte each, first in the lowest byte.
struct ConvertDtypesFlags {
  bool infer_objects = true;
  bool convert_string = true;
  bool convert_integer = true;
  bool convert_boolean = true;
  bool convert_floating = true;

  static ConvertDtypesFlags from_word(std::uint64_t word);
  std::uint64_t to_word() const;
};

// A typed column for an object column whose values are all of one kind; none when
// nothing changes. Throws the column builder's error.
std::optional<Column> column_infer_objects(const Column& column);
// The nullable (or string) counterpart of a column; a clone when none applies.
Column column_convert_dtypes(const Column& column, ConvertDtypesFlags flags);

Series series_infer_objects(const Series& series);
Series series_convert_dtypes(const Series& series, ConvertDtypesFlags flags);

}  // namespace qv::frame
