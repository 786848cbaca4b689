// Strided row windows: rows start, start + step, ... of a column read through the
// source's shared buffer, without copying a value.
#pragma once

#include <cstdint>
#include <optional>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// A window of `count` rows when the storage allows one and every row lies inside the
// column; none otherwise (the caller then gathers the rows itself). A negative step
// walks backwards.
std::optional<Column> column_take_strided(const Column& source, std::int64_t start, std::int64_t step,
                                          std::uint64_t count);

// The shared bytes of an all-valid Bool column held as BoolBuffer or with a Bool dense cache.
std::optional<SharedBuf<std::uint8_t>> column_bool_shared_bytes(const Column& column);

}  // namespace qv::columnar
