// The shared positional checks and the exact error objects of item access.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "python/indexing/positional_checks.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

TEST(PositionalChecks, TakeBoundsNameThePositionAsGiven) {
  const std::vector<std::pair<std::vector<std::int64_t>, std::string>> cases = {
      {{-3, 2, 0}, ""},
      {{}, ""},
      {{0, 3}, "IndexError: index 3 is out of bounds for axis 0 with size 3"},
      {{-4, 9}, "IndexError: index -4 is out of bounds for axis 0 with size 3"},
  };
  for (const auto& [positions, expected] : cases) {
    EXPECT_EQ(error_of([&] { check_take_positions(positions, 3); }), expected);
  }
  const std::vector<std::int64_t> extremes = {std::numeric_limits<std::int64_t>::min() + 1,
                                              std::numeric_limits<std::int64_t>::max() - 1};
  EXPECT_EQ(error_of([&] { check_take_positions(extremes, std::numeric_limits<std::uint64_t>::max()); }), "");
  EXPECT_EQ(error_of([&] { check_take_positions(std::vector<std::int64_t>{0}, 0); }),
            "IndexError: index 0 is out of bounds for axis 0 with size 0");
}

TEST(PositionalChecks, ErrorObjects) {
  nb::object s = eval("qv.Series([1, 2, 3])");
  nb::object df = eval("qv.DataFrame({'a': [1, 2]})");
  EXPECT_EQ(error_of([&] { throw position_out_of_bounds_error(nb::inst_ptr<PySeries>(s)->value, -7); }),
            "IndexError: index -7 is out of bounds for axis 0 with size 3");
  EXPECT_EQ(error_of([&] { throw position_out_of_bounds_error(nb::inst_ptr<PyDataFrame>(df)->value, 2); }),
            "IndexError: index 2 is out of bounds for axis 0 with size 2");
  EXPECT_EQ(error_of([&] { throw positional_indexers_error(); }),
            "IndexError: positional indexers are out-of-bounds");
  // The key object itself is the one argument, a tuple included.
  for (const char* key : {"('a', 1)", "7", "'x'"}) {
    nb::object k = eval(key);
    try {
      throw key_error_for(k);
    } catch (nb::python_error& e) {
      EXPECT_TRUE(e.matches(PyExc_KeyError));
      nb::tuple args = nb::borrow<nb::tuple>(nb::handle(e.value()).attr("args"));
      ASSERT_EQ(args.size(), 1u);
      EXPECT_TRUE(args[0].is(k)) << key;
    }
  }
}

TEST(PositionalChecks, SliceIsPositional) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"slice(None)", true},
      {"slice(1, 5, 'x')", true},  // the step is not looked at
      {"slice(np.int64(1), np.int32(3))", true},
      {"slice(True, -2)", true},
      {"slice('a', 3)", false},
      {"slice(1, 2.0)", false},
      {"slice(None, 'z', 2)", false},
      {"slice(2**70, None)", false},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(slice_is_positional(eval(expr)), expected) << expr;
}

TEST(PositionalChecks, PositionalGetitemWarning) {
  nb::object warnings = nb::module_::import_("warnings");
  nb::object ctx = warnings.attr("catch_warnings")(nb::arg("record") = true);
  nb::object caught = ctx.attr("__enter__")();
  warnings.attr("simplefilter")("always");
  warn_positional_getitem();
  ctx.attr("__exit__")(nb::none(), nb::none(), nb::none());
  ASSERT_EQ(nb::len(caught), 1u);
  nb::object w = caught[0];
  EXPECT_TRUE(w.attr("category").is(nb::handle(PyExc_FutureWarning)));
  nb::object message = w.attr("message");
  nb::str text = nb::steal<nb::str>(PyObject_Str(message.ptr()));
  EXPECT_EQ(std::string(text.c_str()),
            "Series.__getitem__ treating keys as positions is deprecated. In a future version, integer keys will "
            "always be treated as labels (consistent with DataFrame behavior). To access a value by position, use "
            "`ser.iloc[pos]`");

  nb::object strict = warnings.attr("catch_warnings")();
  strict.attr("__enter__")();
  warnings.attr("simplefilter")("error");
  std::string err;
  try {
    warn_positional_getitem();
  } catch (nb::python_error& e) {
    err = e.what();
  }
  strict.attr("__exit__")(nb::none(), nb::none(), nb::none());
  EXPECT_NE(err.find("FutureWarning: Series.__getitem__ treating keys as positions"), std::string::npos) << err;
}

TEST(PositionalChecks, CheckedDivRemTruncates) {
  const std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>>> cases = {
      {{7, 2}, {3, 1}},
      {{-7, 2}, {-3, -1}},
      {{7, -2}, {-3, 1}},
      {{std::numeric_limits<std::int64_t>::min(), 1}, {std::numeric_limits<std::int64_t>::min(), 0}},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(checked_div_rem(args.first, args.second), expected);
  EXPECT_THROW(checked_div_rem(1, 0), qv::Panic);
  EXPECT_THROW(checked_div_rem(std::numeric_limits<std::int64_t>::min(), -1), qv::Panic);
}

}  // namespace qv::py::test
