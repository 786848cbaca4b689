#include <gtest/gtest.h>

#include "python/options/options.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

// The variant index of the converted value, or -1 when no rule applies.
int kind_of(const std::string& expr) {
  auto v = try_py_to_option_value(eval(expr));
  return v ? static_cast<int>(v->index()) : -1;
}

}  // namespace

TEST(OptionRegistry, DefaultsHoldThirtyKeysUnderFivePrefixes) {
  OptionMap d = option_defaults();
  EXPECT_EQ(d.size(), 30u);
  for (const auto& [key, value] : d) {
    bool known_prefix = key.starts_with("display.") || key.starts_with("mode.") ||
                        key.starts_with("compute.") || key.starts_with("io.") ||
                        key.starts_with("plotting.");
    EXPECT_TRUE(known_prefix) << key;
  }
}

TEST(OptionRegistry, ResolvesExactKeysAndUniqueParts) {
  OptionMap d = option_defaults();
  struct Case {
    const char* pattern;
    const char* key;  // empty: an error
    const char* message;
  };
  const Case cases[] = {
      {"display.max_rows", "display.max_rows", ""},
      {"max_rows", "display.max_rows", ""},
      {"precision", "display.precision", ""},
      {"rows", "",
       "Option pattern 'rows' matches multiple options: "
       "[\"display.max_info_rows\", \"display.max_rows\", \"display.min_rows\"]"},
      {"Max_rows", "", "No such option: 'Max_rows'"},
  };
  for (const Case& c : cases) {
    ResolvedKey r = resolve_option_key(c.pattern, d);
    if (*c.key) {
      EXPECT_FALSE(r.error) << c.pattern;
      EXPECT_EQ(r.key, c.key);
    } else {
      ASSERT_TRUE(r.error) << c.pattern;
      EXPECT_EQ(r.error->message, c.message);
    }
  }
  EXPECT_EQ(resolve_option_key("rows", d).error->exc_type, PyExc_ValueError);
  EXPECT_EQ(resolve_option_key("Max_rows", d).error->exc_type, PyExc_KeyError);
}

TEST(OptionRegistry, ConvertsPythonValuesByTheFirstRuleThatApplies) {
  EXPECT_EQ(kind_of("None"), 0);
  EXPECT_EQ(kind_of("True"), 3);
  EXPECT_EQ(kind_of("np.int64(5)"), 1);
  EXPECT_EQ(kind_of("2**63 - 1"), 1);
  EXPECT_EQ(kind_of("2**70"), 2);
  EXPECT_EQ(kind_of("5.0"), 2);
  EXPECT_EQ(kind_of("np.float32(0.5)"), 2);
  EXPECT_EQ(kind_of("'60'"), 4);
  EXPECT_EQ(kind_of("len"), 5);
  EXPECT_EQ(kind_of("[1]"), -1);
  // A failing __index__ is discarded and the float rule is tried next.
  EXPECT_EQ(kind_of("type('F', (), {'__index__': lambda s: 1 // 0, '__float__': lambda s: 2.5})()"),
            2);
  EXPECT_EQ(PyErr_Occurred(), nullptr);
  EXPECT_EQ(error_of([] { py_to_option_value(eval("[1]")); }),
            "TypeError: Option value must be None, int, float, bool, str or a callable");
}

TEST(OptionRegistry, ValueRules) {
  EXPECT_FALSE(validate_option_value("display.max_rows", OptionValue{std::int64_t{0}}));
  EXPECT_FALSE(validate_option_value("display.max_colwidth", OptionValue{false}));
  EXPECT_FALSE(validate_option_value("display.min_rows", OptionValue{std::int64_t{-5}}));
  EXPECT_EQ(validate_option_value("display.max_columns", OptionValue{std::int64_t{-1}})->message,
            "Value must be a nonnegative integer or None");
  EXPECT_EQ(validate_option_value("display.precision", OptionValue{2.0})->message,
            "Value must be a nonnegative integer or None");
  EXPECT_EQ(validate_option_value("display.float_format", OptionValue{std::string("x")})->message,
            "Value must be a callable");
  EXPECT_FALSE(
      validate_option_value("display.float_format", OptionValue{OptionCallable{eval("len")}}));
}

TEST(OptionRegistry, DiagnosticForms) {
  const std::pair<OptionValue, const char*> cases[] = {
      {OptionValue{}, "None"},
      {OptionValue{std::int64_t{-3}}, "Int(-3)"},
      {OptionValue{0.1}, "Float(0.1)"},
      {OptionValue{1e300}, "Float(1e+300)"},
      {OptionValue{-2.0}, "Float(-2.0)"},
      {OptionValue{false}, "Bool(false)"},
      {OptionValue{std::string("a\"\\\t\x01")}, "Str(\"a\\\"\\\\\\t\\u{1}\")"},
  };
  for (const auto& [value, form] : cases) EXPECT_EQ(option_value_debug(value), form);
}

TEST(OptionRegistry, ReadersCopyValuesOfExactKeys) {
  eval("qv.reset_option('all')");
  EXPECT_EQ(read_option_int("display.max_rows"), 60);
  EXPECT_EQ(read_option_bool("display.show_dimensions"), true);
  EXPECT_EQ(read_option_str("display.colheader_justify"), "right");
  EXPECT_FALSE(read_option("max_rows"));          // no pattern resolution for readers
  EXPECT_FALSE(read_option_int("display.encoding"));  // another type
  eval("qv.set_option('display.max_rows', None)");
  EXPECT_FALSE(read_option_int("display.max_rows"));
  eval("qv.reset_option('all')");
}

TEST(OptionRegistry, ValuesRoundTripToPython) {
  for (const char* expr : {"None", "7", "0.25", "False", "'utf-8'", "len"}) {
    nb::object obj = eval(expr);
    nb::object back = option_value_to_py(py_to_option_value(obj));
    EXPECT_TRUE(back.equal(obj)) << expr;
    EXPECT_TRUE(back.type().is(obj.type())) << expr;
  }
}

}  // namespace qv::py::test
