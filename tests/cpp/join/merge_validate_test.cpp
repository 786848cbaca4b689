#include "join/merge_validate.h"

#include <cmath>
#include <limits>

#include "join_test_support.h"

namespace qv::join {
namespace {

using namespace testing;

const std::string kLeft = "merge validate='one_to_one' failed: left keys are not unique";
const std::string kRight = "merge validate='one_to_one' failed: right keys are not unique";
const std::string kBoth = "merge validate='one_to_one' failed: left and right keys are not unique";
const std::string kOneToMany = "merge validate='one_to_many' failed: left keys are not unique";
const std::string kManyToOne = "merge validate='many_to_one' failed: right keys are not unique";

// Runs the quick check and, when it does not settle, the general check, as a merge does.
std::string validate(MergeValidate v, const std::vector<Column>& left, const std::vector<Column>& right) {
  return rejection_of([&] {
    if (validate_single_i64_keys(v, left, right) == ValidateOutcome::Settled) return;
    validate_key_tuples(v, build_key_tuples(left), build_key_tuples(right));
  });
}

TEST(MergeValidate, RelationshipsOnIntegerKeys) {
  struct Case {
    MergeValidate v;
    std::vector<std::int64_t> left, right;
    std::string expected;
  };
  const std::vector<Case> cases{
      {MergeValidate::OneToOne, {1, 1, 2}, {1, 2}, kLeft},
      {MergeValidate::OneToOne, {1, 2}, {3, 3}, kRight},
      {MergeValidate::OneToOne, {1, 1}, {2, 2}, kBoth},
      {MergeValidate::OneToOne, {1, 2}, {2, 1}, "no error"},
      {MergeValidate::OneToMany, {1, 2}, {1, 1}, "no error"},
      {MergeValidate::OneToMany, {1, 1}, {1, 1}, kOneToMany},
      {MergeValidate::ManyToOne, {1, 1}, {1, 2}, "no error"},
      {MergeValidate::ManyToOne, {1}, {2, 2}, kManyToOne},
      {MergeValidate::ManyToMany, {1, 1}, {2, 2}, "no error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate(c.v, {ints(c.left)}, {ints(c.right)}), c.expected) << merge_validate_name(c.v);
    // The general check alone decides the same.
    EXPECT_EQ(rejection_of([&] {
                const Column l = ints(c.left), r = ints(c.right);
                validate_key_tuples(c.v, build_key_tuples(std::span(&l, 1)), build_key_tuples(std::span(&r, 1)));
              }),
              c.expected);
  }
}

TEST(MergeValidate, QuickCheckLeavesWhatItCannotReadToTheGeneralCheck) {
  // A left repeat with an unreadable right side is not settled by the quick check.
  const std::vector<Column> left{ints({1, 1})};
  EXPECT_EQ(validate_single_i64_keys(MergeValidate::OneToOne, left, std::vector<Column>{texts({"a", "a"})}),
            ValidateOutcome::NotSettled);
  EXPECT_EQ(validate(MergeValidate::OneToOne, left, {texts({"a", "a"})}), kBoth);
  EXPECT_EQ(validate(MergeValidate::OneToOne, left, {texts({"a", "b"})}), kLeft);
  // Two key columns: rows (1, "a") and (1, "b") are unique.
  EXPECT_EQ(validate(MergeValidate::OneToOne, {ints({1, 1}), texts({"a", "b"})}, {ints({1}), texts({"a"})}),
            "no error");
  // Missing keys count as one key.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(validate(MergeValidate::OneToOne, {floats({kNaN, kNaN})}, {ints({1})}), kLeft);
  // 1 and 1.0 are one key.
  EXPECT_EQ(validate(MergeValidate::ManyToOne, {ints({1})}, {floats({1.0})}), "no error");
  EXPECT_EQ(validate(MergeValidate::ManyToOne, {ints({1})}, {of(types::DTypeKind::Float64, {Scalar::float64(1.0), Scalar::int64(1)})}),
            kManyToOne);
}

}  // namespace
}  // namespace qv::join
