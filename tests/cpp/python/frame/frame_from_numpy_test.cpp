// numpy arrays as DataFrame data: the block path for bool, int64 and float64 in every
// memory layout, the per-column path for the others, and the shape refusals.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "python/frame/frame_from_data.h"
#include "python/frame/frame_from_numpy.h"
#include "python_test_support.h"
#include "types/dtype.h"

namespace qv::py::test {

namespace {
namespace frame_from_numpy_test_local {

std::string cell_text(const columnar::Column& c, std::size_t i) {
  if (!columnar::validity_is_valid(c.validity(), i)) return "NA";
  const types::Scalar& v = columnar::column_values(c)[i];
  switch (v.tag()) {
    case types::ScalarTag::Int64: return std::to_string(v.as_int64());
    case types::ScalarTag::Float64: return fmt::format("{}", v.as_f64());
    case types::ScalarTag::Bool: return v.as_bool() ? "T" : "F";
    default: return types::scalar_debug(v);
  }
}

// "name:dtype[v, ...] ..." per column, then the row count.
std::string describe(const frame::DataFrame& f) {
  std::string out;
  const auto names = frame::frame_column_names(f);
  for (std::size_t j = 0; j < names.size(); ++j) {
    const columnar::Column* c = frame::frame_column_at(f, j);
    out += std::string(names[j]) + ":" + types::dtype_debug(c->dtype()) + "[";
    for (std::size_t i = 0; i < columnar::column_len(*c); ++i) out += (i ? ", " : "") + cell_text(*c, i);
    out += "] ";
  }
  return out + fmt::format("rows={}", index::index_len(f.index));
}

std::string frame_text(const std::string& array, std::optional<std::vector<std::string>> names = std::nullopt,
                       const std::string& index = "") {
  nb::object data = eval(array);
  nb::object index_obj = index.empty() ? nb::object() : eval(index);
  FrameDataRequest request;
  request.data = data;
  request.index = index_obj;
  request.column_names = std::move(names);
  return describe(frame_from_ndarray(request));
}

}  // namespace frame_from_numpy_test_local
}  // namespace

TEST(FrameFromNumpy, EveryLayoutGivesTheSameColumns) {
  using frame_from_numpy_test_local::frame_text;
  const std::string want = "0:Int64[1, 3] 1:Int64[2, 4] rows=2";
  for (const char* expr : {
           "np.array([[1, 2], [3, 4]])",
           "np.array([[1, 2], [3, 4]], dtype='q')",
           "np.array([[1, 2], [3, 4]], dtype='l')",
           "np.asfortranarray(np.array([[1, 2], [3, 4]]))",
           "np.array([[1, 9, 2, 9], [9, 9, 9, 9], [3, 9, 4, 9]])[::2, ::2]",
           "np.array([[4, 3], [2, 1]])[::-1, ::-1]",
           "np.array([[1, 2], [3, 4]], dtype='>i8')",
           "np.array([[1, 2], [3, 4]], dtype=np.int32)",
       }) {
    EXPECT_EQ(frame_text(expr), want) << expr;
  }
}

TEST(FrameFromNumpy, ElementTypes) {
  using frame_from_numpy_test_local::frame_text;
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"np.array([[1.5, np.nan], [np.inf, -2.0]])", "0:Float64[1.5, inf] 1:Float64[NA, -2] rows=2"},
      {"np.array([[1.5, 2.0], [3.0, -2.0]])[:, ::-1]", "0:Float64[2, -2] 1:Float64[1.5, 3] rows=2"},
      {"np.array([[True, False], [False, True]])", "0:Bool[T, F] 1:Bool[F, T] rows=2"},
      {"np.asfortranarray(np.array([[True, False], [False, True]]))[:, ::-1]", "0:Bool[F, T] 1:Bool[T, F] rows=2"},
      {"np.array([[1.5, 2.5]], dtype=np.float32)", "0:Float64[1.5] 1:Float64[2.5] rows=1"},
      {"np.array([[1.5, 2.5]], dtype='>f8')", "0:Float64[1.5] 1:Float64[2.5] rows=1"},
      {"np.zeros((0, 3))", "0:Float64[] 1:Float64[] 2:Float64[] rows=0"},
      {"np.zeros((0, 2), dtype=bool)", "0:Bool[] 1:Bool[] rows=0"},
      {"np.zeros((3, 0))", "rows=3"},
      {"np.array([1, 2, 3, 4])", "0:Int64[1, 2, 3, 4] rows=4"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_text(c.expr), c.want) << c.expr;
}

TEST(FrameFromNumpy, LargeBlocksGoThroughTheWorkers) {
  using frame_from_numpy_test_local::frame_text;
  // Enough cells to fan out; a NaN and an infinity in different row ranges and columns.
  nb::object a = eval("np.arange(600000, dtype=np.float64).reshape(200000, 3)");
  a.attr("__setitem__")(nb::make_tuple(150001, 1), eval("np.nan"));
  a.attr("__setitem__")(nb::make_tuple(7, 2), eval("np.inf"));
  FrameDataRequest request;
  request.data = a;
  frame::DataFrame f = frame_from_ndarray(request);
  const columnar::Column* c0 = frame::frame_column_at(f, 0);
  const columnar::Column* c1 = frame::frame_column_at(f, 1);
  const columnar::Column* c2 = frame::frame_column_at(f, 2);
  EXPECT_EQ(columnar::column_values(*c0)[199999].as_f64(), 599997.0);
  EXPECT_TRUE(columnar::validity_all_valid(c0->validity()));
  EXPECT_FALSE(columnar::validity_is_valid(c1->validity(), 150001));
  EXPECT_EQ(columnar::validity_count_invalid(c1->validity()), 1u);
  EXPECT_TRUE(columnar::validity_all_valid(c2->validity()));
  EXPECT_EQ(columnar::column_values(*c2)[7].as_f64(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(columnar::column_values(*c2)[100000].as_f64(), 300002.0);
}

TEST(FrameFromNumpy, NamesAndIndex) {
  using frame_from_numpy_test_local::frame_text;
  EXPECT_EQ(frame_text("np.array([[1, 2]])", std::vector<std::string>{"a", "b"}), "a:Int64[1] b:Int64[2] rows=1");
  EXPECT_EQ(frame_text("np.array([[1, 2]])", std::vector<std::string>{"a", "a"}), "a:Int64[1] a:Int64[2] rows=1");
  EXPECT_EQ(frame_text("np.array([1, 2])", std::vector<std::string>{"x"}, "['p', 'q']"), "x:Int64[1, 2] rows=2");
}

TEST(FrameFromNumpy, Refusals) {
  using frame_from_numpy_test_local::frame_text;
  struct Case {
    const char* expr;
    std::optional<std::vector<std::string>> names;
    const char* index;
    const char* want;
  };
  const Case cases[] = {
      {"np.zeros((2, 2, 2))", std::nullopt, "", "ValueError: Must pass 2-d input. shape=(2, 2, 2)"},
      {"np.zeros(())", std::nullopt, "", "ValueError: Must pass 2-d input. shape=()"},
      {"np.zeros((2, 3))", std::vector<std::string>{"a", "b"}, "",
       "ValueError: Shape of passed values is (2, 3), indices imply (2, 2)"},
      {"np.arange(4)", std::vector<std::string>{"a", "b"}, "",
       "ValueError: Shape of passed values is (4, 1), indices imply (4, 2)"},
      {"np.zeros((2, 3))", std::nullopt, "[1, 2, 3]",
       "ValueError: index length (3) does not match column length (2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { frame_text(c.expr, c.names, c.index); }), c.want) << c.expr;
  }
}

}  // namespace qv::py::test
