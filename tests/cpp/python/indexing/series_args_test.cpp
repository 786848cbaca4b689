// Python arguments laid over an owner's rows as engine Series.
#include <string>

#include <gtest/gtest.h>

#include "python/indexing/series_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace series_args_test_local {

index::Index owner_index_of(const std::string& frame_expr) {
  return index::index_clone(downcast<PyDataFrame>(eval(frame_expr))->value.index);
}

// "name | labels | values | dtype" of a Series handed back to Python.
std::string series_text(frame::Series s) {
  nb::object obj = new_series_object(std::move(s));
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  ns["s"] = obj;
  nb::exec("r = f'{s.name!r} | {list(s.index)!r} | {s.to_numpy().tolist()!r} | {s.dtype}'", ns);
  return nb::cast<std::string>(ns["r"]);
}

}  // namespace series_args_test_local
}  // namespace

using namespace series_args_test_local;

TEST(SeriesArgs, ValuesOverTheOwnerRows) {
  const index::Index owner = owner_index_of("qv.DataFrame({'a': [1, 2, 3]}, index=['x', 'y', 'z'])");
  struct Case {
    const char* arg;
    const char* want;
  };
  const Case cases[] = {
      {"5", "None | ['x', 'y', 'z'] | [5, 5, 5] | int64"},
      {"[1.5, None, 3.5]", "None | ['x', 'y', 'z'] | [1.5, nan, 3.5] | float64"},
      {"np.array([7, 8, 9])", "None | ['x', 'y', 'z'] | [7, 8, 9] | int64"},
      {"qv.DataFrame({'n': [4, 5, 6]}).set_index('n').index", "'n' | ['x', 'y', 'z'] | [4, 5, 6] | int64"},
      {"lambda label: label * 2", "None | ['x', 'y', 'z'] | ['xx', 'yy', 'zz'] | object"},
      // A Series keeps its own rows and name: it is not laid over the owner.
      {"qv.Series([1, 2], index=['p', 'q'], name='s')", "'s' | ['p', 'q'] | [1, 2] | int64"},
  };
  for (const Case& c : cases) EXPECT_EQ(series_text(py_to_engine_series(eval(c.arg), owner)), c.want) << c.arg;
}

TEST(SeriesArgs, CallableReceivesLabelsNotPositions) {
  const index::Index owner = owner_index_of(
      "qv.DataFrame({'a': [1, 2]}, index=[datetime.datetime(2024, 1, 5), datetime.datetime(2024, 2, 6)])");
  nb::object seen = eval("[]");
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  ns["seen"] = seen;
  nb::object fn = nb::eval("lambda t: (seen.append(type(t).__name__), len(seen))[1]", ns);
  const std::string text = series_text(py_to_engine_series(fn, owner));
  EXPECT_EQ(text.substr(text.find(" | [1")), " | [1, 2] | int64") << text;
  EXPECT_EQ(repr_of(seen), "['Timestamp', 'Timestamp']");
}

TEST(SeriesArgs, WrongLengthsAndBadValuesRaise) {
  const index::Index owner = owner_index_of("qv.DataFrame({'a': [1, 2, 3]})");
  const std::string short_list = error_of([&] { py_to_engine_series(eval("[1, 2]"), owner); });
  const std::string short_array = error_of([&] { py_to_engine_series(eval("np.array([1, 2])"), owner); });
  EXPECT_EQ(short_list, "ValueError: index length (3) does not match column length (2)");
  EXPECT_EQ(short_list, short_array);
  EXPECT_EQ(error_of([&] { py_to_engine_series(eval("lambda x: 1 / 0"), owner); }),
            "ZeroDivisionError: division by zero");
  EXPECT_EQ(error_of([&] { py_to_engine_series(eval("np.zeros((2, 2))"), owner); }),
            "ValueError: Data must be 1-dimensional, got ndarray of shape (2, 2) instead");
}

}  // namespace qv::py::test
