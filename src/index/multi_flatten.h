// Flattening a MultiIndex into one text label per row ("a, 1"), in parallel for
// large records. The labels land in one contiguous byte buffer with offsets.
#pragma once

#include <cstdint>
#include <string_view>

#include "index/multi_index.h"

namespace qv::index {

// Row r's label: each level's label text joined by `sep`. Integers are written as
// their digits, texts as stored, other kinds as label_display writes them. No levels
// gives an empty Index; the result is a fresh unnamed Index.
Index multiindex_to_flat_index(const MultiIndex& mi, std::string_view sep);

// A fresh Index over the shared text buffer: label i is bytes[offsets[i] .. offsets[i + 1]].
// The bytes are checked when the labels are first read.
Index flat_index_from_rows(SharedBuf<char> bytes, SharedBuf<std::uint64_t> offsets);

// How a record of `height` rows is split: `chunks` row ranges of `chunk_rows` each
// (the last shorter); one chunk runs on the calling thread.
struct FlattenPlan {
  std::uint64_t chunks;
  std::uint64_t chunk_rows;
};
FlattenPlan multiindex_flatten_plan(std::uint64_t height);

}  // namespace qv::index
