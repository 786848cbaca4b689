// Column and axis members of DataFrame meeting an object that is being changed: readers
// refuse a writer's object, writers refuse any borrowed object, and the attribute hook
// treats the conflict as a broken invariant; nothing of the frame changes.
#include <gtest/gtest.h>

#include <nanobind/eval.h>

#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

nb::object frame_ab() { return eval("qv.DataFrame({'a': [1, 2], 'b': [3, 4]})"); }

std::string run(nb::handle df, const char* code) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  ns["df"] = df;
  return error_of([&] { nb::exec(nb::str(code), ns); });
}

TEST(FrameMemberBorrows, ReadersRefuseAnObjectBeingChanged) {
  nb::object df = frame_ab();
  PyDataFrame* f = downcast<PyDataFrame>(df);
  ASSERT_NE(f, nullptr);
  ExclusiveRef<PyDataFrame> held = borrow_exclusive(*f);
  for (const char* code : {"df['a']", "'a' in df", "df.index", "df.columns", "df.axes", "df.keys()", "iter(df)",
                           "df.assign(x=1)"}) {
    EXPECT_EQ(run(df, code), "RuntimeError: Already mutably borrowed") << code;
  }
  EXPECT_EQ(run(df, "df.a"), "PanicException: Already mutably borrowed");
}

TEST(FrameMemberBorrows, WritersRefuseABorrowedObject) {
  nb::object df = frame_ab();
  PyDataFrame* f = downcast<PyDataFrame>(df);
  ASSERT_NE(f, nullptr);
  {
    SharedRef<PyDataFrame> held = borrow_shared(*f);
    for (const char* code : {"df['c'] = 1", "del df['a']", "df.isetitem(0, 5)", "df.insert(0, 'c', 1)",
                             "df.pop('a')", "df.index = [5, 6]", "df.columns = ['x', 'y']"}) {
      EXPECT_EQ(run(df, code), "RuntimeError: Already borrowed") << code;
    }
  }
  EXPECT_EQ(frame::frame_column_names_owned(f->value), (frame::NameList{"a", "b"}));
}

}  // namespace

}  // namespace qv::py::test
