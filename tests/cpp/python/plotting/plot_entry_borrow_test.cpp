// The chart entries read the frame under a shared borrow; style hands the object itself on.
#include <gtest/gtest.h>

#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

TEST(PlotEntries, RefuseAFrameBorrowedForWriting) {
  nb::object df = eval("qv.DataFrame({'a': [1.0, 2.0]})");
  {
    auto writer = borrow_exclusive(*downcast<PyDataFrame>(df));
    for (const char* name : {"plot_to_svg", "plot_to_html"}) {
      EXPECT_EQ(error_of([&] { df.attr(name)(); }), "RuntimeError: Already mutably borrowed") << name;
    }
    EXPECT_EQ(error_of([&] { df.attr("plot_to_file")("/nonexistent-dir/never.svg"); }),
              "RuntimeError: Already mutably borrowed");
    EXPECT_EQ(error_of([&] { nb::object accessor = df.attr("plot"); }), "RuntimeError: Already mutably borrowed");
    // style takes no borrow: the Styler reads the frame through the object later.
    EXPECT_TRUE(df.attr("style").attr("data").is(df));
  }
  EXPECT_TRUE(nb::isinstance<nb::str>(df.attr("plot_to_svg")()));
}

}  // namespace qv::py::test
