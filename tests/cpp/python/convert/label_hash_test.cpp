#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/convert/host_object_py.h"
#include "python/convert/label_hash.h"
#include "python_test_support.h"
#include "types/scalar_display.h"

namespace qv::py::test {
namespace {

using types::IndexLabel;

std::string bytes_of(const IndexLabel& label) {
  std::string out;
  index_label_bytes(label, out);
  return out;
}

std::string le(std::uint64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

IndexLabel list_label(std::vector<types::Scalar> items) {
  return IndexLabel::object(types::ObjectValue::list(std::move(items)));
}

IndexLabel host_label(const char* expr) { return IndexLabel::object(wrap_py_object(eval(expr))); }

TEST(IndexLabelHash, FedBytesByKind) {
  const std::string ff(1, '\xFF');
  const std::string nan_word = [] {
    const std::uint64_t b = 0x7FF8000000000000ULL;
    return le(4) + le(b ^ (b >> 32));
  }();
  struct Case {
    const char* name;
    IndexLabel label;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"int", IndexLabel::int64(-2), std::string(1, '\0') + le(static_cast<std::uint64_t>(-2))},
      {"whole float", IndexLabel::float64(-2.0), std::string(1, '\0') + le(static_cast<std::uint64_t>(-2))},
      {"negative zero", IndexLabel::float64(-0.0), std::string(1, '\0') + le(0)},
      {"nan", IndexLabel::float64(std::nan("")), nan_word},
      {"negative nan", IndexLabel::float64(-std::numeric_limits<double>::quiet_NaN()), nan_word},
      {"text", IndexLabel::utf8("ab"), le(1) + "ab" + ff},
      {"timedelta", IndexLabel::timedelta64(5), le(2) + le(5)},
      {"datetime", IndexLabel::datetime64(7), le(3) + le(7)},
      {"bool", IndexLabel::boolean(true), le(5) + std::string(1, '\1')},
      {"bytes", IndexLabel::object(types::ObjectValue::bytes("xy")),
       le(6) + std::string(1, '\2') + le(2) + "xy"},
      {"list", list_label({types::Scalar::utf8("a"), types::Scalar::int64(1)}),
       le(6) + std::string(1, '\0') + types::scalar_to_string(types::Scalar::utf8("a")) + ff +
           types::scalar_to_string(types::Scalar::int64(1)) + ff},
      {"daily period", IndexLabel::period({3, types::kDailyFreq}),
       le(7) + le(3) + le(static_cast<std::uint64_t>(types::PeriodFreqKind::Daily))},
      {"weekly period", IndexLabel::period({3, {types::PeriodFreqKind::Weekly, 6}}),
       le(7) + le(3) + le(static_cast<std::uint64_t>(types::PeriodFreqKind::Weekly)) + std::string(1, '\6')},
      {"interval", IndexLabel::interval({-0.0, 1.5, types::IntervalClosed::Both, types::IntervalSubtype::Float64}),
       le(8) + le(0) + le(std::bit_cast<std::uint64_t>(1.5)) + le(2)},
      {"null", IndexLabel::null(types::NullKind::NaT), le(9) + le(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytes_of(c.label), c.want);
  }
  // Floats beyond the integer range are fed as floats.
  EXPECT_EQ(bytes_of(IndexLabel::float64(1e19)).substr(0, 8), le(4));
  // Each list element's text is closed, so ["a", "b"] and ["ab"] differ.
  EXPECT_NE(bytes_of(list_label({types::Scalar::utf8("a"), types::Scalar::utf8("b")})),
            bytes_of(list_label({types::Scalar::utf8("ab")})));
}

TEST(IndexLabelHash, HostObjectsFeedTheirHashOrTheirRepr) {
  const std::string hashable = bytes_of(host_label("'k'"));
  const std::int64_t h = nb::cast<std::int64_t>(eval("hash('k')"));
  EXPECT_EQ(hashable, le(6) + std::string(1, '\1') + le(static_cast<std::uint64_t>(h)));
  EXPECT_EQ(bytes_of(host_label("[1, 2]")), le(6) + std::string(1, '\1') + "[1, 2]" + std::string(1, '\xFF'));
}

TEST(IndexLabelHash, MapsFindEqualLabelsAcrossNumberKinds) {
  LabelMap<int> map;
  map.emplace(IndexLabel::int64(1), 10);
  map.emplace(IndexLabel::float64(2.0), 20);
  map.emplace(IndexLabel::float64(std::nan("")), 30);
  map.emplace(IndexLabel::utf8("a"), 40);
  map.emplace(host_label("[1, 2]"), 50);  // an unhashable Python key
  EXPECT_EQ(map.at(IndexLabel::float64(1.0)), 10);
  EXPECT_EQ(map.at(IndexLabel::int64(2)), 20);
  EXPECT_EQ(map.at(IndexLabel::float64(-std::numeric_limits<double>::quiet_NaN())), 30);
  EXPECT_EQ(map.at(host_label("[1, 2]")), 50);
  EXPECT_FALSE(map.contains(IndexLabel::float64(1.5)));
  EXPECT_FALSE(map.contains(IndexLabel::utf8("1")));
  EXPECT_EQ(map.size(), 5u);
}

TEST(IndexLabelHash, IntegersAboveTwoToThe53AgreeWithEquality) {
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  const double near = static_cast<double>(std::int64_t{1} << 53);  // big rounds to this
  EXPECT_FALSE(py_label_eq(IndexLabel::int64(big), IndexLabel::float64(near)));
  EXPECT_TRUE(py_label_eq(IndexLabel::int64(big - 1), IndexLabel::float64(near)));
  LabelSet set;
  set.insert(IndexLabel::int64(big));
  EXPECT_FALSE(set.contains(IndexLabel::float64(near)));
  set.insert(IndexLabel::float64(near));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains(IndexLabel::int64(big - 1)));
  EXPECT_EQ(PyLabelHash{}(IndexLabel::int64(big - 1)), PyLabelHash{}(IndexLabel::float64(near)));
}

}  // namespace
}  // namespace qv::py::test
