// Reduction tuples and quorvin._restore.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/module/objects.h"
#include "python/module/pickle_reduce.h"
#include "python/module/restore.h"
#include "python_test_support.h"

namespace qv::py::test {

TEST(Pickle, RestoreCallShape) {
  nb::tuple r = restore_call("Timedelta", eval("5"));
  ASSERT_EQ(nb::len(r), 2u);
  EXPECT_TRUE(r[0].is(eval("qv._restore")));
  EXPECT_TRUE(r[1].equal(eval("('Timedelta', 5)")));

  nb::tuple empty = args_kwargs_payload({}, {});
  EXPECT_TRUE(empty.equal(eval("((), {})")));
  nb::object v = eval("[1]");
  nb::tuple full = args_kwargs_payload({eval("1"), eval("'a'")}, {{"closed", eval("'left'")}, {"x", v}});
  EXPECT_TRUE(full.equal(eval("((1, 'a'), {'closed': 'left', 'x': [1]})")));
  // The dict holds the very objects it was given.
  EXPECT_TRUE(nb::borrow<nb::dict>(full[1])["x"].is(v));
}

TEST(Pickle, SingletonsRestoreThemselves) {
  nb::object na = eval("qv.NA");
  nb::object nat = eval("qv.NaT");
  nb::tuple r = na_reduce(na);
  EXPECT_TRUE(r[1].equal(eval("('NA', None)")));
  EXPECT_TRUE(r[0](*nb::borrow<nb::tuple>(r[1])).is(na));
  nb::tuple t = nat_reduce(nat);
  EXPECT_TRUE(t[1].equal(eval("('NaT', None)")));
  EXPECT_TRUE(t[0](*nb::borrow<nb::tuple>(t[1])).is(nat));
  // Through pickle itself: the reduction names a function pickle can find by name.
  nb::object pickle = nb::module_::import_("pickle");
  nb::object blob = pickle.attr("dumps")(eval("qv._restore"));
  EXPECT_TRUE(pickle.attr("loads")(blob).is(eval("qv._restore")));
  EXPECT_TRUE(eval("qv._restore('NaT', None) is qv.NaT").equal(nb::bool_(true)));
}

TEST(Pickle, RestoreKinds) {
  nb::object ts = eval("qv._restore('Timestamp', (5, 'UTC', 'ms'))");
  PyTimestamp* t = downcast<PyTimestamp>(ts);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value, 5);
  EXPECT_EQ(t->zone, std::optional<std::string>("UTC"));
  EXPECT_EQ(t->unit, StampUnit::ms);
  nb::object td = eval("qv._restore('Timedelta', -9)");
  ASSERT_NE(downcast<PyTimedelta>(td), nullptr);
  EXPECT_EQ(downcast<PyTimedelta>(td)->value, -9);

  EXPECT_EQ(error_of([] { eval("qv._restore('read_csv', ((), {}))"); }),
            "ValueError: _restore: cannot restore objects of kind 'read_csv'");
  EXPECT_EQ(error_of([] { eval("qv._restore('Timestamp', 5)"); }),
            "TypeError: _restore: the payload of Timestamp must be a tuple of 3 items");
  EXPECT_EQ(error_of([] { eval("qv._restore('Timestamp', (5, '../../etc/passwd', 'ns'))"); }),
            "ValueError: _restore: unknown time zone '../../etc/passwd'");
  nb::object fixed = eval("qv._restore('Timestamp', (5, 'UTC+05:30', 'ns'))");
  ASSERT_NE(downcast<PyTimestamp>(fixed), nullptr);
  EXPECT_EQ(downcast<PyTimestamp>(fixed)->zone, std::optional<std::string>("UTC+05:30"));
  EXPECT_EQ(error_of([] { eval("qv._restore('Period', ([], {}))"); }),
            "TypeError: _restore: the payload of Period must be (tuple, dict)");
}

}  // namespace qv::py::test
