// Hashing of index labels for the Python layer's label-keyed maps and sets.
//
// Equal labels feed equal bytes: an integral Float64 label feeds exactly what the Int64 label
// of that integer feeds, so 1 and 1.0 find each other. Equality compares Int64 with Float64
// exactly, so hash and equality agree above 2^53 too.
#pragma once

#include <cstddef>
#include <string>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include "types/index_label.h"

namespace qv::py {

// Feeds the label into an absl hash state (the maps' per-process keyed hash).
absl::HashState index_label_hash(absl::HashState state, const types::IndexLabel& label);

// The same byte sequence appended to `out` (integers as 8 little-endian bytes).
void index_label_bytes(const types::IndexLabel& label, std::string& out);

// Exact label equality: Int64 i equals Float64 x only when x is exactly the integer i.
bool py_label_eq(const types::IndexLabel& a, const types::IndexLabel& b);

struct PyLabelHash {
  std::size_t operator()(const types::IndexLabel& label) const;
};
struct PyLabelEq {
  bool operator()(const types::IndexLabel& a, const types::IndexLabel& b) const {
    return py_label_eq(a, b);
  }
};

template <class V>
using LabelMap = absl::flat_hash_map<types::IndexLabel, V, PyLabelHash, PyLabelEq>;
using LabelSet = absl::flat_hash_set<types::IndexLabel, PyLabelHash, PyLabelEq>;

}  // namespace qv::py
