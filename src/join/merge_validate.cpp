#include "join/merge_validate.h"

#include <absl/container/flat_hash_set.h>

#include <optional>

#include "columnar/storage/column_views.h"

namespace qv::join {
namespace {
namespace merge_validate_local {

constexpr const char* kOneToOneLeft = "merge validate='one_to_one' failed: left keys are not unique";
constexpr const char* kOneToOneRight = "merge validate='one_to_one' failed: right keys are not unique";
constexpr const char* kOneToOneBoth = "merge validate='one_to_one' failed: left and right keys are not unique";
constexpr const char* kOneToMany = "merge validate='one_to_many' failed: left keys are not unique";
constexpr const char* kManyToOne = "merge validate='many_to_one' failed: right keys are not unique";

// The keys of a side the quick check can read: exactly one typed Int64 column, all valid.
std::optional<std::span<const std::int64_t>> quick_keys(std::span<const Column> keys) {
  if (keys.size() != 1) return std::nullopt;
  return columnar::column_i64_slice(keys[0]);
}

// Stops at the first repeat.
bool unique_i64(std::span<const std::int64_t> keys) {
  absl::flat_hash_set<std::int64_t> seen;
  seen.reserve(keys.size());
  for (std::int64_t k : keys) {
    if (!seen.insert(k).second) return false;
  }
  return true;
}

struct TupleRef {
  const KeyTuples* tuples;
  std::uint64_t row;
};
struct TupleHash {
  std::size_t operator()(const TupleRef& t) const { return key_tuple_hash(t.tuples->row(t.row)); }
};
struct TupleEq {
  bool operator()(const TupleRef& a, const TupleRef& b) const {
    return key_tuple_eq(a.tuples->row(a.row), b.tuples->row(b.row));
  }
};

bool unique_tuples(const KeyTuples& tuples) {
  absl::flat_hash_set<TupleRef, TupleHash, TupleEq> seen;
  seen.reserve(tuples.rows());
  for (std::uint64_t r = 0; r < tuples.rows(); ++r) {
    if (!seen.insert(TupleRef{&tuples, r}).second) return false;
  }
  return true;
}

// The one_to_one decision once both sides are known.
void one_to_one(bool left_unique, bool right_unique) {
  if (!right_unique) throw merge_validation_error(left_unique ? kOneToOneRight : kOneToOneBoth);
  if (!left_unique) throw merge_validation_error(kOneToOneLeft);
}

}  // namespace merge_validate_local
}  // namespace

frame::FrameError merge_validation_error(std::string text) {
  return frame::FrameError::compatibility_rejected(std::move(text));
}

ValidateOutcome validate_single_i64_keys(MergeValidate validate, std::span<const Column> left_keys,
                                         std::span<const Column> right_keys) {
  using namespace merge_validate_local;
  switch (validate) {
    case MergeValidate::ManyToMany:
      return ValidateOutcome::Settled;
    case MergeValidate::OneToMany: {
      const auto l = quick_keys(left_keys);
      if (!l) return ValidateOutcome::NotSettled;
      if (!unique_i64(*l)) throw merge_validation_error(kOneToMany);
      return ValidateOutcome::Settled;
    }
    case MergeValidate::ManyToOne: {
      const auto r = quick_keys(right_keys);
      if (!r) return ValidateOutcome::NotSettled;
      if (!unique_i64(*r)) throw merge_validation_error(kManyToOne);
      return ValidateOutcome::Settled;
    }
    case MergeValidate::OneToOne: {
      const auto l = quick_keys(left_keys);
      if (!l) return ValidateOutcome::NotSettled;
      const bool left_unique = unique_i64(*l);
      // A left repeat alone is left to the general check, which sees the right side too.
      const auto r = quick_keys(right_keys);
      if (!r) return ValidateOutcome::NotSettled;
      one_to_one(left_unique, unique_i64(*r));
      return ValidateOutcome::Settled;
    }
  }
  return ValidateOutcome::NotSettled;
}

void validate_key_tuples(MergeValidate validate, const KeyTuples& left, const KeyTuples& right) {
  using namespace merge_validate_local;
  switch (validate) {
    case MergeValidate::ManyToMany:
      return;
    case MergeValidate::OneToMany:
      if (!unique_tuples(left)) throw merge_validation_error(kOneToMany);
      return;
    case MergeValidate::ManyToOne:
      if (!unique_tuples(right)) throw merge_validation_error(kManyToOne);
      return;
    case MergeValidate::OneToOne: {
      const bool left_unique = unique_tuples(left);
      one_to_one(left_unique, unique_tuples(right));
      return;
    }
  }
}

}  // namespace qv::join
