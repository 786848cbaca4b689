// Once-computed facts of column backings, and the process-wide shared empty vector.
//
// Each fact has a pure initialiser over typed spans (no lock, no Scalar, no
// allocation) and one accessor per backing that keeps it: the accessor fills the
// backing's slot on first use; concurrent first readers wait for one computation and
// later reads cost one test of the slot. A panicking initialiser (a bounds panic)
// leaves the slot empty for the next reader. The facts never fail otherwise: input
// without the property gives false.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// ---- initialisers ----

// Codes that run start, start + 1, ..., start + period - 1 again and again (the last
// round may stop early); a constant buffer has period 1, an empty one is no cycle.
DenseCycle dense_cycle_of(std::span<const std::int64_t> codes);

// The non-zero bytes of a mask as an arithmetic progression of positions.
MaskProgression mask_progression_of(std::span<const std::uint8_t> mask);

// Whether every string given by the offsets (n + 1 of them) has one byte length.
UniformWidth uniform_width_of(std::span<const std::uint64_t> offsets);

// Whether every string is bytewise below the next (no offsets: false; at most one
// string: true). Offsets past the bytes or running backwards are a panic, whatever
// the answer.
bool strictly_ascending_of(std::span<const char> bytes, std::span<const std::uint64_t> offsets);

// No NaN or infinity. The windowed form reads pieces [start, start + count) of their
// buffers in order and stops at the first non-finite value; a piece outside its buffer
// is a panic.
bool all_finite_of(std::span<const double> values);
bool all_finite_of(std::span<const F64SliceRecord> windows);

// The one process-wide empty vector, built once; every call hands out a new reference
// and allocates nothing.
std::shared_ptr<WordVec> shared_empty_vector();

// ---- accessors: the backing's slot, filled on first use ----

const DenseCycle& backing_dense_cycle(const I64Buffer& b);
const DenseCycle& backing_dense_cycle(const ConcatI64Slices& b);

const MaskProgression& backing_mask_progression(const BoolShifted& b);
const MaskProgression& backing_mask_progression(const BoolStrided& b);

// A flag the builder filled is trusted as it is.
bool backing_all_finite(const F64Buffer& b);
bool backing_all_finite(const F64SharedVec& b);
bool backing_all_finite(const ConcatF64Slices& b);
bool backing_all_finite(const F64Window& b);
bool backing_all_finite(const F64Gather& b);

}  // namespace qv::columnar
