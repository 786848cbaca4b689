#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/model/label_serial.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "frame_test_support.h"

using qv::types::HostObject;
using qv::types::IndexLabel;
using qv::types::IntervalClosed;
using qv::types::IntervalSubtype;
using qv::types::NullKind;
using qv::types::ObjectValue;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::index_label_debug_fmt;
using qv::frame::LabelSerialError;
using qv::frame::testing::kInf;
using qv::frame::testing::kNaN;

namespace {

class ReprOnlyHost final : public HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "<h>"; }
  std::string host_str() const override { return "<h>"; }
  std::string host_display() const override { return "<h>"; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.ReprOnly"; }
};

std::string label_text(const IndexLabel& label) {
  std::string out;
  qv::frame::label_json_write(label, out);
  return out;
}

std::string float_text(double x) {
  std::string out;
  qv::frame::json_float_write(x, out);
  return out;
}

}  // namespace

TEST(LabelJson, EachKind) {
  struct Case {
    IndexLabel label;
    const char* text;
  };
  const Case cases[] = {
      {IndexLabel::int64(3), R"({"kind":"int64","value":3})"},
      {IndexLabel::int64(-9223372036854775807 - 1), R"({"kind":"int64","value":-9223372036854775808})"},
      {IndexLabel::utf8("a"), R"({"kind":"utf8","value":"a"})"},
      {IndexLabel::utf8("q\"b\\t\tn\nx\x01\x1f\x7f\xc3\xa9"),
       "{\"kind\":\"utf8\",\"value\":\"q\\\"b\\\\t\\tn\\nx\\u0001\\u001f\x7f\xc3\xa9\"}"},
      {IndexLabel::utf8("\b\f\r"), R"({"kind":"utf8","value":"\b\f\r"})"},
      {IndexLabel::timedelta64(-5), R"({"kind":"timedelta64","value":-5})"},
      {IndexLabel::datetime64(1577836800000000000), R"({"kind":"datetime64","value":1577836800000000000})"},
      {IndexLabel::float64(1.0), R"({"kind":"float64","value":1.0})"},
      {IndexLabel::float64(kNaN), R"({"kind":"float64","value":null})"},
      {IndexLabel::float64(-kInf), R"({"kind":"float64","value":null})"},
      {IndexLabel::boolean(false), R"({"kind":"bool","value":false})"},
      {IndexLabel::null(NullKind::NaN), R"({"kind":"null","value":"na_n"})"},
      {IndexLabel::null(NullKind::NaT), R"({"kind":"null","value":"na_t"})"},
      {IndexLabel::null(), R"({"kind":"null","value":"null"})"},
      {IndexLabel::period({-3, {PeriodFreqKind::Weekly, 6}}),
       R"({"kind":"period","value":{"ordinal":-3,"freq":{"WEEKLY":6}}})"},
      {IndexLabel::period({600, {PeriodFreqKind::Annual, 12}}),
       R"({"kind":"period","value":{"ordinal":600,"freq":{"ANNUAL":12}}})"},
      {IndexLabel::period({1, {PeriodFreqKind::Daily, 3}}), R"({"kind":"period","value":{"ordinal":1,"freq":"DAILY"}})"},
      {IndexLabel::period({1, {PeriodFreqKind::Nanoseconds, 0}}),
       R"({"kind":"period","value":{"ordinal":1,"freq":"NANOSECONDS"}})"},
      {IndexLabel::interval({0, 1, IntervalClosed::Right, IntervalSubtype::Float64}),
       R"({"kind":"interval","value":{"left":0.0,"right":1.0,"closed":"right"}})"},
      {IndexLabel::interval({0, 1, IntervalClosed::Both, IntervalSubtype::Int64}),
       R"({"kind":"interval","value":{"left":0.0,"right":1.0,"closed":"both","subtype":"int64"}})"},
      {IndexLabel::interval({-kInf, kNaN, IntervalClosed::Neither, IntervalSubtype::Float64}),
       R"({"kind":"interval","value":{"left":null,"right":null,"closed":"neither"}})"},
      {IndexLabel::object(ObjectValue::bytes("")), R"({"kind":"object","value":{"bytes":[]}})"},
      {IndexLabel::object(ObjectValue::bytes(std::string("\x00\xff", 2))), R"({"kind":"object","value":{"bytes":[0,255]}})"},
      {IndexLabel::object(ObjectValue::list({})), R"({"kind":"object","value":[]})"},
      {IndexLabel::object(ObjectValue::list({Scalar::float64(kInf), Scalar::float64(-kInf), Scalar::float64(kNaN),
                                             Scalar::null(NullKind::NaT), Scalar::utf8("x")})),
       R"({"kind":"object","value":[{"kind":"float64","value":"inf"},{"kind":"float64","value":"-inf"},)"
       R"({"kind":"float64","value":null},{"kind":"null","value":"na_t"},{"kind":"utf8","value":"x"}]})"},
      {IndexLabel::object(ObjectValue::list({Scalar::object(ObjectValue::list({Scalar::int64(1)}))})),
       R"({"kind":"object","value":[{"kind":"object","value":[{"kind":"int64","value":1}]}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(label_text(c.label), c.text) << index_label_debug_fmt(c.label);
}

TEST(LabelJson, ShortestFloatTexts) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},         {-0.0, "-0.0"},       {0.5, "0.5"},
      {12.25, "12.25"},     {-1.5, "-1.5"},       {0.1, "0.1"},
      {0.00001, "0.00001"}, {0.000001, "1e-6"},   {1e15, "1000000000000000.0"},
      {1e16, "1e16"},       {1.5e300, "1.5e300"}, {2.5e-7, "2.5e-7"},
      {123456789012345.6, "123456789012345.6"},  {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(float_text(x), text) << x;
}

TEST(LabelJson, ListOfLabels) {
  std::string out;
  qv::frame::labels_json_write(std::vector<IndexLabel>{}, out);
  EXPECT_EQ(out, "[]");
  out = "prefix:";
  qv::frame::labels_json_write(std::vector<IndexLabel>{IndexLabel::int64(0), IndexLabel::int64(1)}, out);
  EXPECT_EQ(out, R"(prefix:[{"kind":"int64","value":0},{"kind":"int64","value":1}])");
}

TEST(LabelJson, HostCellFailsAndLeavesTheOutputUntouched) {
  const ObjectValue host = wrap_host_object(std::make_unique<ReprOnlyHost>());
  const std::vector<IndexLabel> direct = {IndexLabel::int64(1), IndexLabel::object(host)};
  const std::vector<IndexLabel> nested = {
      IndexLabel::object(ObjectValue::list({Scalar::int64(2), Scalar::object(host)}))};
  for (const auto& labels : {direct, nested}) {
    std::string out = "kept";
    try {
      qv::frame::labels_json_write(labels, out);
      ADD_FAILURE() << "expected a failure";
    } catch (const LabelSerialError& e) {
      EXPECT_STREQ(e.what(), "a host-language object cell cannot be serialized");
    }
    EXPECT_EQ(out, "kept");
  }
  std::string out;
  EXPECT_THROW(qv::frame::scalar_json_write(Scalar::object(host), out), LabelSerialError);
  EXPECT_EQ(out, "");
}
