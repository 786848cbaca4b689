// DataFrame all and any along both axes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/model/column_meta.h"
#include "frame/reductions/all_any.h"
#include "frame_test_support.h"
#include "index/index.h"
#include "reductions/row_test_columns.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {

using namespace testing;
using namespace row_testing;
using types::HostObject;
using types::ObjectValue;
using types::Scalar;

// A held Python object whose truth is `truth` (none: bool() raised).
class OpaqueHost final : public HostObject {
 public:
  explicit OpaqueHost(std::optional<bool> truth = std::nullopt) : truth_(truth) {}
  std::optional<bool> host_truth() const override { return truth_; }
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "<obj>"; }
  std::string host_str() const override { return "<obj>"; }
  std::string host_display() const override { return "<obj>"; }
  std::uint64_t host_hash() const override { return 7; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.Opaque"; }

 private:
  std::optional<bool> truth_;
};

Scalar host_cell(std::optional<bool> truth = std::nullopt) {
  return Scalar::object(types::wrap_host_object(std::make_unique<OpaqueHost>(truth)));
}
Scalar list_cell(std::vector<Scalar> items) { return Scalar::object(ObjectValue::list(std::move(items))); }
Scalar bytes_cell(std::string b) { return Scalar::object(ObjectValue::bytes(std::move(b))); }

std::string bools_of(const Series& s) {
  std::string out;
  for (const Scalar& v : columnar::column_values(s.values)) out += v.as_bool() ? "T" : "F";
  return out;
}

TEST(AllAnyRows, TruthTableAndDensePath) {
  const Scalar nat_td = Scalar::timedelta64(types::kNaT);
  struct Case {
    const char* what;
    DataFrame frame;
    std::string all, any;
  };
  const std::vector<Case> cases = {
      {"dense floats", frame_of({{"a", floats({0.0, 1.0})}, {"b", floats({2.0, 3.0})}}), "FT", "TT"},
      // Dense NaN counts as true; a float with a missing row goes through the Scalars.
      {"missing skipped", frame_of({{"a", scalars({Scalar::null(), Scalar::float64(0.0)})}, {"b", floats({kNaN, 1.0})}}),
       "TF", "FT"},
      {"empty text is false", frame_of({{"s", texts({"", "x"})}}), "FT", "FT"},
      {"NaT skipped, zero duration false", frame_of({{"d", scalars({nat_td, Scalar::timedelta64(0)})}}), "TF", "FF"},
      {"ints and bools", frame_of({{"a", ints({0, 5})}, {"b", bools({1, 1})}}), "FT", "TT"},
      {"interval true", frame_of({{"i", scalars({Scalar::interval(0, 0, types::IntervalClosed::Right)})}}), "T", "T"},
      {"lists and bytes by length",
       frame_of({{"o", objects({list_cell({}), list_cell({Scalar::int64(0)}), bytes_cell(""), bytes_cell("x")})}}),
       "FTFT", "FTFT"},
      {"rows without columns", rows_without_columns(2), "TT", "FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bools_of(frame_all_rows(c.frame)), c.all) << c.what;
    EXPECT_EQ(bools_of(frame_any_rows(c.frame)), c.any) << c.what;
    EXPECT_EQ(labels_of(frame_all_rows(c.frame)), labels_of(Series{{}, c.frame.index, ints({})})) << c.what;
  }
}

TEST(AllAnyColumns, OneAnswerPerColumnOnTypedLabels) {
  const DataFrame f = frame_of({{"a", floats({kNaN, 1.0})}, {"b", ints({0, 1})}, {"c", texts({"", ""})}});
  EXPECT_EQ(bools_of(frame_all_columns(f)), "TFF");
  EXPECT_EQ(bools_of(frame_any_columns(f)), "TTF");
  EXPECT_EQ(labels_of(frame_all_columns(f)), "a,b,c");

  // Integer column labels stay integers and keep the frame's column range.
  const DataFrame ranged = frame_with_column_range(frame_of({{"0", ints({1})}, {"1", ints({0})}}), {0, 2, 1});
  const Series s = frame_any_columns(ranged);
  EXPECT_EQ(bools_of(s), "TF");
  EXPECT_TRUE(index::index_values_slice(s.index)[0].is(types::IndexLabelKind::Int64));
  EXPECT_TRUE(s.index.range_span().has_value());

  const DataFrame none = rows_without_columns(3);
  EXPECT_EQ(columnar::column_len(frame_all_columns(none).values), 0u);
}

// A held object answers with its own truth; one whose truth cannot be decided is refused.
TEST(AllAnyObjects, HeldObjectsAnswerWithTheirTruth) {
  const DataFrame f = frame_of({{"o", objects({host_cell(true), host_cell(false)})}});
  EXPECT_EQ(bools_of(frame_all_rows(f)), "TF");
  EXPECT_EQ(bools_of(frame_any_rows(f)), "TF");
  EXPECT_EQ(bools_of(frame_all_columns(f)), "F");
  EXPECT_EQ(bools_of(frame_any_columns(f)), "T");
}

TEST(AllAnyObjects, UndecidableTruthIsRefusedUnlessDecidedBefore) {
  const DataFrame f = frame_of({{"o", objects({host_cell()})}});
  const std::string text = "all: the truth value of a Python object cell could not be decided";
  EXPECT_EQ(rejection_of([&] { frame_all_rows(f); }), text);
  EXPECT_EQ(rejection_of([&] { frame_all_columns(f); }), text);
  EXPECT_EQ(rejection_of([&] { frame_any_rows(f); }), "any: the truth value of a Python object cell could not be decided");
  // A column before it that decides the row answers without reading the object.
  const DataFrame decided = frame_of({{"a", ints({0})}, {"o", objects({host_cell()})}});
  EXPECT_EQ(bools_of(frame_all_rows(decided)), "F");
}

}  // namespace
}  // namespace qv::frame
