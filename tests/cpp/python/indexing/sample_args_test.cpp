// sample: the weights of the sampled axis, the checks of n, frac, replace and weights, the
// rounding of frac, and the draw through numpy's generators.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/indexing/sample_args.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace sample_args_test_local {

index::Index sa_axis(const std::string& labels) {
  return downcast<PySeries>(eval("qv.Series(0, index=" + labels + ")"))->value.index;
}

std::string sa_text(const SampleWeights& w) {
  std::string out;
  for (const auto& x : w) {
    if (!out.empty()) out += ",";
    if (!x) out += "-";
    else if (std::isnan(*x)) out += "nan";
    else out += std::to_string(static_cast<long long>(*x * 10));  // tenths keep it exact
  }
  return out;
}

std::string sa_positions(const std::vector<std::int64_t>& p) {
  std::string out;
  for (std::int64_t x : p) out += (out.empty() ? "" : ",") + std::to_string(x);
  return out;
}

std::vector<std::int64_t> sa_ints(nb::handle list) {
  std::vector<std::int64_t> out;
  for (nb::handle x : list) out.push_back(nb::cast<std::int64_t>(x));
  return out;
}

}  // namespace sample_args_test_local
}  // namespace

using namespace sample_args_test_local;

TEST(SampleArgs, FracRoundsHalfToEven) {
  struct Case {
    double frac;
    std::uint64_t items, size;
  };
  const Case cases[] = {
      {0.5, 5, 2},  {0.5, 7, 4}, {0.5, 3, 2}, {0.5, 1, 0}, {1.5, 5, 8},  {1.5, 3, 4}, {0.0, 9, 0},
      {0.3, 10, 3}, {1.0, 0, 0}, {-1.0, 5, 0}, {std::nan(""), 5, 0}, {1e30, 5, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_size_of_frac(c.frac, c.items), c.size) << c.frac << " of " << c.items;
}

TEST(SampleArgs, ChecksInTheirOrder) {
  using W = std::optional<SampleWeights>;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::uint64_t items;
    std::optional<std::int64_t> n;
    std::optional<double> frac;
    bool replace;
    W weights;
    const char* error;
  };
  const Case cases[] = {
      {5, -1, 0.5, false, W{}, "ValueError: Please enter a value for `frac` OR `n`, not both"},
      {5, -1, std::nullopt, false, W{}, "ValueError: A negative number of rows requested. Please provide `n` >= 0."},
      {5, std::nullopt, 1.5, false, W{},
       "ValueError: Replace has to be set to `True` when upsampling the population `frac` > 1."},
      {5, std::nullopt, -0.5, false, W{},
       "ValueError: A negative number of rows requested. Please provide `frac` >= 0."},
      {3, 1, std::nullopt, false, W{SampleWeights{1.0, 1.0}},
       "ValueError: Weights and axis to be sampled must be of same length"},
      {3, 1, std::nullopt, false, W{SampleWeights{-1.0, inf, 1.0}},
       "ValueError: weight vector may not include `inf` values"},
      {3, 1, std::nullopt, false, W{SampleWeights{1.0, -inf, 1.0}},
       "ValueError: weight vector may not include `inf` values"},
      {3, 1, std::nullopt, false, W{SampleWeights{1.0, -0.5, 1.0}},
       "ValueError: weight vector many not include negative values"},
      {3, 1, std::nullopt, false, W{SampleWeights{0.0, std::nullopt, std::nan("")}},
       "ValueError: Invalid weights: weights sum to zero"},
      {0, 0, std::nullopt, false, W{SampleWeights{}}, "ValueError: Invalid weights: weights sum to zero"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { sample_positions(c.items, c.n, c.frac, c.replace, c.weights, eval("1")); }), c.error);
  }
  // numpy's own refusal passes through.
  const std::string err = error_of([&] { sample_positions(5, 6, std::nullopt, false, std::nullopt, eval("1")); });
  EXPECT_EQ(err.rfind("ValueError: Cannot take a larger sample", 0), 0u) << err;
}

TEST(SampleArgs, DrawSizesAndGenerators) {
  struct Case {
    std::uint64_t items;
    std::optional<std::int64_t> n;
    std::optional<double> frac;
    bool replace;
    std::size_t drawn;
  };
  const Case cases[] = {
      {5, 0, std::nullopt, false, 0}, {5, std::nullopt, 0.5, false, 2}, {7, std::nullopt, 0.5, false, 4},
      {5, std::nullopt, std::nullopt, false, 1}, {5, std::nullopt, 1.5, true, 8}, {5, 5, std::nullopt, false, 5},
  };
  for (const Case& c : cases) {
    const auto p = sample_positions(c.items, c.n, c.frac, c.replace, std::nullopt, nb::object());
    EXPECT_EQ(p.size(), c.drawn) << c.items;
    for (std::int64_t x : p) EXPECT_TRUE(x >= 0 && x < static_cast<std::int64_t>(c.items));
  }
  // An integer seed: the draw of RandomState(seed), the same on every call.
  const auto seeded = sample_positions(10, 4, std::nullopt, false, std::nullopt, eval("42"));
  EXPECT_EQ(seeded, sa_ints(eval("np.random.RandomState(42).choice(10, size=4, replace=False, p=None).tolist()")));
  EXPECT_EQ(seeded, sample_positions(10, 4, std::nullopt, false, std::nullopt, eval("42")));
  // A generator object is used as it is and advances its own state.
  nb::object state = eval("np.random.RandomState(7)");
  const auto first = sample_positions(10, 3, std::nullopt, true, std::nullopt, state);
  const auto second = sample_positions(10, 3, std::nullopt, true, std::nullopt, state);
  nb::object fresh = eval("np.random.RandomState(7)");
  EXPECT_EQ(first, sa_ints(fresh.attr("choice")(10, nb::arg("size") = 3).attr("tolist")()));
  EXPECT_EQ(second, sa_ints(fresh.attr("choice")(10, nb::arg("size") = 3).attr("tolist")()));
  // A seed RandomState refuses passes its error up.
  EXPECT_NE(error_of([&] { sample_positions(5, 1, std::nullopt, false, std::nullopt, eval("'seed'")); }), "");
}

TEST(SampleArgs, WeightsDecideTheDraw) {
  // Only position 2 has weight: absent and NaN weights count as 0.
  const SampleWeights w{std::nullopt, std::nan(""), 2.0, 0.0, 0.0};
  for (int seed = 0; seed < 5; ++seed) {
    EXPECT_EQ(sa_positions(sample_positions(5, 3, std::nullopt, true, w, nb::int_(seed))), "2,2,2");
  }
  // The probabilities numpy receives are the weights over their total.
  const auto drawn = sample_positions(4, 3, std::nullopt, false, SampleWeights{1.0, 3.0, 0.0, 4.0}, eval("3"));
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn, sa_ints(eval("np.random.RandomState(3).choice(4, size=3, replace=False, "
                                "p=np.array([1/8, 3/8, 0.0, 4/8])).tolist()")));
}

TEST(SampleArgs, WeightsFromPythonForms) {
  const index::Index axis = sa_axis("['a', 'b', 'c']");
  const frame::DataFrame frame =
      frame::frame_clone(downcast<PyDataFrame>(eval("qv.DataFrame({'w': [0.5, None, 2.0], 't': ['x', 'y', 'z']})"))->value);
  struct Case {
    const char* weights;
    bool with_frame;
    const char* out;  // tenths per item ("-" absent), or the error
  };
  const Case cases[] = {
      {"[1, 2.5, None]", false, "10,25,-"},
      {"[True, False, float('nan')]", false, "10,0,-"},
      {"['x', 3, np.int64(4)]", false, "-,30,40"},
      {"np.array([0.5, 1.0, 1.5])", false, "5,10,15"},
      {"'w'", true, "5,-,20"},
      {"'t'", true, "-,-,-"},
      {"qv.Series([1.0, 2.0], index=['c', 'a'])", false, "20,-,10"},
      {"'w'", false, "KeyError: 'String passed to weights not a valid column'"},
      {"'nope'", true, "KeyError: 'String passed to weights not a valid column'"},
      {"[object()]", false, "TypeError: Cannot convert object to Scalar"},
      {"5", false, "TypeError: 'int' object is not iterable"},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string err =
        error_of([&] { got = sa_text(sample_weights(eval(c.weights), axis, c.with_frame ? &frame : nullptr)); });
    EXPECT_EQ(err.empty() ? got : err, c.out) << c.weights;
  }
  // A Series with a repeated label cannot be reindexed to the axis.
  const std::string dup =
      error_of([&] { sample_weights(eval("qv.Series([1.0, 2.0], index=['a', 'a'])"), axis, nullptr); });
  EXPECT_EQ(dup, "ValueError: cannot reindex on an axis with duplicate labels");
}

}  // namespace qv::py::test
