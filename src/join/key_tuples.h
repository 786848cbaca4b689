// Row key tuples of a merge: one fixed-size part per key column, stored flat for all
// rows of one side, so equal keys of any kind compare and hash without a heap object
// per row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "join/join_keys.h"

namespace qv::join {

// Kinds in their sort order across kinds; Missing sorts after every present value.
enum class KeyPartKind : std::uint8_t {
  Int = 0,        // Bool, Int64, and integral in-range floats: payload is the value
  FloatBits = 1,  // any other non-NaN float: payload is its bits
  Text = 2,       // view: payload the address, extra the length
  Bytes = 3,      // byte-string object, a view like Text
  Duration = 4,   // Timedelta64 nanoseconds
  Instant = 5,    // Datetime64 nanoseconds, zone left out
  Period = 6,     // payload the ordinal, extra the frequency
  Interval = 7,   // payload and extra the bound bits, flag the closed side
  Missing = 8,    // every missing value: Null, NaN, NaT
};

struct KeyPart {
  std::uint64_t payload = 0;
  std::uint64_t extra = 0;
  KeyPartKind kind = KeyPartKind::Missing;
  std::uint8_t flag = 0;

  std::string_view text() const {
    return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(payload)), static_cast<std::size_t>(extra)};
  }
};

bool key_part_eq(const KeyPart& a, const KeyPart& b);
// Total order: numbers by value, texts and bytes by unsigned bytes, missing last.
int key_part_cmp(const KeyPart& a, const KeyPart& b);

// The key tuples of one side, row-major. Texts are views into the key columns' values,
// which the tuples keep alive.
class KeyTuples {
 public:
  KeyTuples() = default;
  KeyTuples(std::uint64_t rows, std::uint64_t width, std::vector<KeyPart> parts, std::vector<Column> keep)
      : rows_(rows), width_(width), parts_(std::move(parts)), keep_(std::move(keep)) {}

  std::uint64_t rows() const { return rows_; }
  std::uint64_t width() const { return width_; }
  std::span<const KeyPart> row(std::uint64_t i) const { return {parts_.data() + i * width_, width_}; }

 private:
  std::uint64_t rows_ = 0;
  std::uint64_t width_ = 0;
  std::vector<KeyPart> parts_;
  std::vector<Column> keep_;
};

bool key_tuple_eq(std::span<const KeyPart> a, std::span<const KeyPart> b);
int key_tuple_cmp(std::span<const KeyPart> a, std::span<const KeyPart> b);
std::uint64_t key_tuple_hash(std::span<const KeyPart> tuple);

// One tuple per row of the key columns (all of one length), in row order. So 1, 1.0 and
// true are equal, -0.0 equals 0, and all missing keys are equal. A list or host object
// cannot be a key and is refused like the key check refuses it.
KeyTuples build_key_tuples(std::span<const Column> keys);

// Reorders the pairs stably by the key of each output row (the left row's tuple when
// present, else the right row's), ascending with missing keys last.
void sort_pairs_by_key(const KeyTuples& left, const KeyTuples& right, JoinPairs& pairs);


// One row's key tuple seen by reference, for hash maps and sets over rows; the tuples outlive it.
struct KeyTupleView {
  std::span<const KeyPart> parts;
};
struct KeyTupleViewHash {
  std::size_t operator()(const KeyTupleView& t) const { return static_cast<std::size_t>(key_tuple_hash(t.parts)); }
};
struct KeyTupleViewEq {
  bool operator()(const KeyTupleView& a, const KeyTupleView& b) const { return key_tuple_eq(a.parts, b.parts); }
};

}  // namespace qv::join
