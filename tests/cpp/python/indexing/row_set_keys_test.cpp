#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/index.h"
#include "python/indexing/row_set_keys.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/index_label.h"

namespace qv::py::test {

namespace {
namespace row_set_keys_test_local {

using types::IndexLabel;

const frame::DataFrame& frame_of(nb::handle obj) { return downcast<PyDataFrame>(obj)->value; }

// The positions as "0,2,2", or the error as "KeyError: 'x'".
std::string positions(const char* frame_expr, const char* key) {
  nb::object df = eval(frame_expr);
  nb::object k = eval(key);
  const frame::DataFrame& f = frame_of(df);
  std::string out;
  const std::string err = error_of([&] {
    for (std::uint64_t p : row_positions_for_set(index::index_values_slice(f.index), f, k)) {
      out += (out.empty() ? "" : ",") + std::to_string(p);
    }
  });
  return err.empty() ? out : err;
}

// "new:" and the label to append, "none", or the error.
std::string new_label(const char* frame_expr, const char* key) {
  nb::object df = eval(frame_expr);
  nb::object k = eval(key);
  const frame::DataFrame& f = frame_of(df);
  std::string out;
  const std::string err = error_of([&] {
    std::optional<IndexLabel> l = new_row_label(index::index_values_slice(f.index), k);
    out = l ? "new:" + types::index_label_debug_fmt(*l) : "none";
  });
  return err.empty() ? out : err;
}

constexpr const char* kRepeated = "qv.DataFrame({'v': [1, 2, 3, 4]}, index=['a', 'b', 'a', 'd'])";
constexpr const char* kDays =
    "qv.DataFrame({'v': [1, 2]}, index=np.array(['2024-01-01', '2024-01-02'], dtype='datetime64[ns]'))";
constexpr const char* kInts = "qv.DataFrame({'v': [1, 2, 3]}, index=[10, 20, 30])";

}  // namespace row_set_keys_test_local
}  // namespace

using namespace row_set_keys_test_local;

TEST(RowSetKeys, PositionsOfEveryKeyForm) {
  struct Case {
    const char* frame;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      // labels: every row bearing a label, list order, repeats kept
      {kRepeated, "'a'", "0,2"},
      {kRepeated, "['d', 'a']", "3,0,2"},
      {kRepeated, "['b', 'b']", "1,1"},
      {kRepeated, "np.array(['d', 'b'])", "3,1"},
      {kRepeated, "['b', 'zz']", "KeyError: 'zz'"},
      {kInts, "[30, 99]", "KeyError: '99'"},
      {kInts, "20", "1"},
      {kInts, "20.0", "1"},
      // label slices include both ends
      {kInts, "slice(20, 30)", "1,2"},
      {kInts, "slice(None, 20)", "0,1"},
      {kInts, "slice(None, None)", "0,1,2"},
      {kInts, "slice(10, 30, 2)", "NotImplementedError: loc label slices with a step is not supported by quorvin yet"},
      // boolean lists and arrays must match the row count
      {kInts, "[True, False, True]", "0,2"},
      {kInts, "np.array([False, True, False])", "1"},
      {kInts, "[True, False]", "IndexError: Boolean index has wrong length: 2 instead of 3"},
      // boolean Series: by position over the same labels, else aligned by label
      {kInts, "qv.Series([True, False, True], index=[10, 20, 30])", "0,2"},
      {kInts, "qv.Series([True, True], index=[30, 99])", "2"},
      {kInts, "qv.Series([True, False], index=[20, 20])", ""},
      {kInts, "qv.Series([False, True], index=[20, 20])", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(positions(c.frame, c.key), c.want) << c.key;
}

TEST(RowSetKeys, NewRowLabelOnlyForScalarKeysTheRowsLack) {
  struct Case {
    const char* frame;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {kInts, "40", "new:Int64(40)"},
      {kInts, "20", "none"},
      {kInts, "20.0", "none"},
      {kInts, "'x'", "new:Utf8(\"x\")"},
      {kInts, "[40]", "none"},
      {kInts, "slice(None, None)", "none"},
      {kRepeated, "'a'", "none"},
      {kRepeated, "'z'", "new:Utf8(\"z\")"},
      // a partial date naming existing rows is no new row; one naming none is a new label
      {kDays, "'2024-01'", "none"},
      {kDays, "'2025-03'", "new:Utf8(\"2025-03\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(new_label(c.frame, c.key), c.want) << c.key;
}

TEST(RowSetKeys, LabelKeyErrorShowsTheLabelText) {
  const std::vector<IndexLabel> labels = {IndexLabel::int64(1), IndexLabel::int64(2)};
  EXPECT_EQ(error_of([&] { label_positions(labels, IndexLabel::int64(7)); }), "KeyError: '7'");
  EXPECT_EQ(error_of([&] { throw label_key_error(IndexLabel::utf8("b")); }), "KeyError: 'b'");
  EXPECT_EQ(label_positions(labels, IndexLabel::float64(2.0)), (std::vector<std::uint64_t>{1}));
}

}  // namespace qv::py::test
