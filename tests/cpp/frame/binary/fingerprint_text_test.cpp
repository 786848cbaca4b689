#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/binary/fingerprint.h"
#include "frame_test_support.h"
#include "types/host_object.h"

namespace qv::frame {
namespace {
namespace fingerprint_text_test_local {

using index::Index;
using types::IndexLabel;
using types::IntervalClosed;
using types::IntervalSubtype;
using types::IntervalValue;
using types::NullKind;
using types::ObjectValue;
using types::PeriodFreq;
using types::PeriodFreqKind;
using types::PeriodValue;
using types::Scalar;

constexpr const char* kDigestOfEmptyList = "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945";
constexpr const char* kDigestOfZeroOne = "0c89e233d7f8181ecd2db04a782878288c94705f0f9510b0e332449c468e25a5";

class ReprHost final : public types::HostObject {
 public:
  explicit ReprHost(std::string repr) : repr_(std::move(repr)) {}
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return repr_; }
  std::string host_str() const override { return repr_; }
  std::string host_display() const override { return repr_; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.ReprHost"; }

 private:
  std::string repr_;
};

IndexLabel host_label(std::string repr) {
  return IndexLabel::object(types::wrap_host_object(std::make_unique<ReprHost>(std::move(repr))));
}

std::string text_of(std::vector<IndexLabel> labels) {
  std::optional<std::string> text = canonical_label_text(labels);
  return text ? *text : "<unwritable>";
}

std::string one(const IndexLabel& label) { return text_of({label}); }

std::string digest_of_i64(std::int64_t v) {
  Sha256 digest;
  digest_write_i64_decimal(digest, v);
  return digest.hex_digest();
}

TEST(FingerprintSha256, KnownAnswersAndBufferBoundaries) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("[]"), kDigestOfEmptyList);

  // Fed in uneven pieces that straddle the 4 KiB gathering buffer, and in one piece
  // larger than it: the digest only depends on the bytes.
  std::string big;
  for (int i = 0; i < 20000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  Sha256 pieces;
  std::size_t at = 0;
  for (std::size_t step = 1; at < big.size(); step = step * 3 % 5001 + 1) {
    const std::size_t n = std::min(step, big.size() - at);
    pieces.update(std::string_view(big).substr(at, n));
    at += n;
  }
  Sha256 bytes;
  for (char c : big) bytes.update(c);
  const std::string whole = sha256_hex(big);
  EXPECT_EQ(pieces.hex_digest(), whole);
  EXPECT_EQ(bytes.hex_digest(), whole);
  // A finished digest starts over empty.
  bytes.update("abc");
  EXPECT_EQ(bytes.hex_digest(), sha256_hex("abc"));
}

TEST(FingerprintDecimal, IntegersAreWrittenInPlainDecimal) {
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {0, "0"}, {-1, "-1"}, {7, "7"}, {10, "10"}, {-100, "-100"},
      {min, "-9223372036854775808"}, {max, "9223372036854775807"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(digest_of_i64(v), sha256_hex(text)) << text;
}

TEST(FingerprintText, LabelFormsFollowTheCanonicalText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<IndexLabel, std::string>> cases = {
      {IndexLabel::int64(0), R"({"kind":"int64","value":0})"},
      {IndexLabel::int64(-42), R"({"kind":"int64","value":-42})"},
      {IndexLabel::int64(std::numeric_limits<std::int64_t>::min()),
       R"({"kind":"int64","value":-9223372036854775808})"},
      {IndexLabel::timedelta64(5), R"({"kind":"timedelta64","value":5})"},
      {IndexLabel::datetime64(-1), R"({"kind":"datetime64","value":-1})"},
      {IndexLabel::boolean(true), R"({"kind":"bool","value":true})"},
      {IndexLabel::boolean(false), R"({"kind":"bool","value":false})"},
      // Texts: quote, backslash, the named controls, other controls as \u00xx, and
      // DEL and non-ASCII as their bytes.
      {IndexLabel::utf8("a\"b\\c"), R"({"kind":"utf8","value":"a\"b\\c"})"},
      {IndexLabel::utf8("l\nf\rc\tt\bb\ff"), R"({"kind":"utf8","value":"l\nf\rc\tt\bb\ff"})"},
      {IndexLabel::utf8(std::string("\x01\x1f\x7f", 3)), "{\"kind\":\"utf8\",\"value\":\"\\u0001\\u001f\x7f\"}"},
      {IndexLabel::utf8(std::string("nul\0x", 5)), R"({"kind":"utf8","value":"nul\u0000x"})"},
      {IndexLabel::utf8("\xc3\xa9t\xc3\xa9"), "{\"kind\":\"utf8\",\"value\":\"\xc3\xa9t\xc3\xa9\"}"},
      {IndexLabel::utf8(""), R"({"kind":"utf8","value":""})"},
      // Floats: shortest round-trip digits in the plain, leading-zero and scientific forms.
      {IndexLabel::float64(1.0), R"({"kind":"float64","value":1.0})"},
      {IndexLabel::float64(120.0), R"({"kind":"float64","value":120.0})"},
      {IndexLabel::float64(12.5), R"({"kind":"float64","value":12.5})"},
      {IndexLabel::float64(-2.25), R"({"kind":"float64","value":-2.25})"},
      {IndexLabel::float64(0.5), R"({"kind":"float64","value":0.5})"},
      {IndexLabel::float64(0.1), R"({"kind":"float64","value":0.1})"},
      {IndexLabel::float64(0.001), R"({"kind":"float64","value":0.001})"},
      {IndexLabel::float64(0.00001), R"({"kind":"float64","value":0.00001})"},
      {IndexLabel::float64(0.000012), R"({"kind":"float64","value":0.000012})"},
      {IndexLabel::float64(1e-6), R"({"kind":"float64","value":1e-6})"},
      {IndexLabel::float64(1.5e-7), R"({"kind":"float64","value":1.5e-7})"},
      {IndexLabel::float64(1e15), R"({"kind":"float64","value":1000000000000000.0})"},
      {IndexLabel::float64(1234567890123456.0), R"({"kind":"float64","value":1234567890123456.0})"},
      {IndexLabel::float64(123456789012345.6), R"({"kind":"float64","value":123456789012345.6})"},
      {IndexLabel::float64(1e16), R"({"kind":"float64","value":1e16})"},
      {IndexLabel::float64(1.25e17), R"({"kind":"float64","value":1.25e17})"},
      {IndexLabel::float64(-3e300), R"({"kind":"float64","value":-3e300})"},
      {IndexLabel::float64(5e-324), R"({"kind":"float64","value":5e-324})"},
      {IndexLabel::float64(1.7976931348623157e308), R"({"kind":"float64","value":1.7976931348623157e308})"},
      {IndexLabel::float64(0.0), R"({"kind":"float64","value":0.0})"},
      {IndexLabel::float64(-0.0), R"({"kind":"float64","value":-0.0})"},
      {IndexLabel::float64(nan), R"({"kind":"float64","value":null})"},
      {IndexLabel::float64(inf), R"({"kind":"float64","value":null})"},
      {IndexLabel::float64(-inf), R"({"kind":"float64","value":null})"},
      // Periods: plain frequencies by name, anchored ones with their stored anchor.
      {IndexLabel::period(PeriodValue{5, PeriodFreq{PeriodFreqKind::Monthly, 0}}),
       R"({"kind":"period","value":{"ordinal":5,"freq":"MONTHLY"}})"},
      {IndexLabel::period(PeriodValue{-3, PeriodFreq{PeriodFreqKind::Nanoseconds, 0}}),
       R"({"kind":"period","value":{"ordinal":-3,"freq":"NANOSECONDS"}})"},
      {IndexLabel::period(PeriodValue{54, PeriodFreq{PeriodFreqKind::Annual, 12}}),
       R"({"kind":"period","value":{"ordinal":54,"freq":{"ANNUAL":12}}})"},
      {IndexLabel::period(PeriodValue{1, PeriodFreq{PeriodFreqKind::Quarterly, 3}}),
       R"({"kind":"period","value":{"ordinal":1,"freq":{"QUARTERLY":3}}})"},
      {IndexLabel::period(PeriodValue{0, PeriodFreq{PeriodFreqKind::Weekly, 6}}),
       R"({"kind":"period","value":{"ordinal":0,"freq":{"WEEKLY":6}}})"},
      // Intervals: bounds as numbers, the subtype key only for integer bounds.
      {IndexLabel::interval(IntervalValue{0.0, 1.5, IntervalClosed::Right, IntervalSubtype::Float64}),
       R"({"kind":"interval","value":{"left":0.0,"right":1.5,"closed":"right"}})"},
      {IndexLabel::interval(IntervalValue{-1.0, 2.0, IntervalClosed::Both, IntervalSubtype::Int64}),
       R"({"kind":"interval","value":{"left":-1.0,"right":2.0,"closed":"both","subtype":"int64"}})"},
      {IndexLabel::interval(IntervalValue{-inf, nan, IntervalClosed::Neither, IntervalSubtype::Float64}),
       R"({"kind":"interval","value":{"left":null,"right":null,"closed":"neither"}})"},
      {IndexLabel::interval(IntervalValue{1e16, 1e-7, IntervalClosed::Left, IntervalSubtype::Float64}),
       R"({"kind":"interval","value":{"left":1e16,"right":1e-7,"closed":"left"}})"},
      // Missing labels name their kind.
      {IndexLabel::null(NullKind::Null), R"({"kind":"null","value":"null"})"},
      {IndexLabel::null(NullKind::NaN), R"({"kind":"null","value":"na_n"})"},
      {IndexLabel::null(NullKind::NaT), R"({"kind":"null","value":"na_t"})"},
      // Objects without a Python object have a content text of their own.
      {IndexLabel::object(ObjectValue::bytes(std::string("\x00\xff", 2))),
       R"({"kind":"object","value":{"bytes":[0,255]}})"},
      {IndexLabel::object(ObjectValue::list({Scalar::int64(1), Scalar::utf8("a"), Scalar::null(NullKind::NaN)})),
       R"({"kind":"object","value":[{"kind":"int64","value":1},{"kind":"utf8","value":"a"},)"
       R"({"kind":"null","value":"na_n"}]})"},
  };
  for (const auto& [label, text] : cases) EXPECT_EQ(one(label), "[" + text + "]") << text;
}

TEST(FingerprintText, ListsAreCommaSeparatedWithoutWhiteSpace) {
  EXPECT_EQ(text_of({}), "[]");
  EXPECT_EQ(text_of({IndexLabel::int64(0), IndexLabel::int64(1)}),
            R"([{"kind":"int64","value":0},{"kind":"int64","value":1}])");
  EXPECT_EQ(sha256_hex(text_of({IndexLabel::int64(0), IndexLabel::int64(1)})), kDigestOfZeroOne);
}

TEST(FingerprintLabels, StreamedAndWrittenPathsAgree) {
  // Integers, durations and instants are streamed; the written text hashes the same.
  const std::vector<IndexLabel> ints = {IndexLabel::int64(3), IndexLabel::timedelta64(-7),
                                        IndexLabel::datetime64(std::numeric_limits<std::int64_t>::min()),
                                        IndexLabel::int64(std::numeric_limits<std::int64_t>::max())};
  EXPECT_EQ(label_list_fingerprint(ints), sha256_hex(text_of(ints)));
  EXPECT_EQ(label_list_fingerprint({}), kDigestOfEmptyList);

  // A text label moves the list to the written path; its text starts as the streamed one.
  std::vector<IndexLabel> mixed = ints;
  mixed.push_back(IndexLabel::utf8("x"));
  const std::string streamed_prefix = text_of(ints).substr(0, text_of(ints).size() - 1);
  EXPECT_EQ(text_of(mixed).rfind(streamed_prefix, 0), 0u);
  EXPECT_EQ(label_list_fingerprint(mixed), sha256_hex(text_of(mixed)));
}

TEST(FingerprintLabels, KindsAndValuesStayApart) {
  const auto fp = [](IndexLabel l) { return label_list_fingerprint(std::vector<IndexLabel>{std::move(l)}); };
  EXPECT_NE(fp(IndexLabel::int64(5)), fp(IndexLabel::timedelta64(5)));
  EXPECT_NE(fp(IndexLabel::timedelta64(5)), fp(IndexLabel::datetime64(5)));
  EXPECT_NE(fp(IndexLabel::int64(1)), fp(IndexLabel::float64(1.0)));
  EXPECT_NE(fp(IndexLabel::float64(0.0)), fp(IndexLabel::float64(-0.0)));
  EXPECT_NE(fp(IndexLabel::utf8("1")), fp(IndexLabel::int64(1)));
  EXPECT_NE(fp(IndexLabel::null(NullKind::NaN)), fp(IndexLabel::null(NullKind::NaT)));
  EXPECT_NE(fp(IndexLabel::period(PeriodValue{1, PeriodFreq{PeriodFreqKind::Annual, 12}})),
            fp(IndexLabel::period(PeriodValue{1, PeriodFreq{PeriodFreqKind::Annual, 6}})));
  // Different lists with the same concatenated texts: separators keep them apart.
  EXPECT_NE(label_list_fingerprint(std::vector<IndexLabel>{IndexLabel::utf8("a,b")}),
            label_list_fingerprint(std::vector<IndexLabel>{IndexLabel::utf8("a"), IndexLabel::utf8("b")}));
}

TEST(FingerprintLabels, PythonObjectsHashTheDebugRendering) {
  const std::vector<IndexLabel> a = {IndexLabel::int64(1), host_label("<A>")};
  const std::vector<IndexLabel> b = {IndexLabel::int64(1), host_label("<B>")};
  EXPECT_FALSE(canonical_label_text(a).has_value());
  // Also when the object sits inside a list object.
  EXPECT_FALSE(canonical_label_text(std::vector<IndexLabel>{IndexLabel::object(
                                        ObjectValue::list({Scalar::object(host_label("<C>").as_object())}))})
                   .has_value());
  EXPECT_EQ(label_list_fingerprint(a), sha256_hex("[Int64(1), Object(<A>)]"));
  EXPECT_EQ(label_list_fingerprint(a), label_list_fingerprint(a));
  EXPECT_NE(label_list_fingerprint(a), label_list_fingerprint(b));
}

TEST(FingerprintIndex, EqualLabelsGiveEqualFingerprintsInEveryStorage) {
  EXPECT_EQ(index_fingerprint(index::index_new({})), kDigestOfEmptyList);
  EXPECT_EQ(index_fingerprint(index::index_from_unit_range(0, 0)), kDigestOfEmptyList);

  // 0..2 as a lazy unit range, as typed integers and as labels held one by one.
  const Index range = index::index_from_unit_range(0, 2);
  ASSERT_NE(range.labels().source_as<index::UnitRangeSource>(), nullptr);
  EXPECT_EQ(index_fingerprint(range), kDigestOfZeroOne);
  EXPECT_EQ(index_fingerprint(index::index_from_int64_vec({0, 1})), kDigestOfZeroOne);
  EXPECT_EQ(index_fingerprint(index::index_new({IndexLabel::int64(0), IndexLabel::int64(1)})), kDigestOfZeroOne);

  // Negative starts, a range reaching the largest integer, and a stepped range.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const auto labels_of = [](std::vector<std::int64_t> v) {
    std::vector<IndexLabel> out;
    for (std::int64_t x : v) out.push_back(IndexLabel::int64(x));
    return out;
  };
  EXPECT_EQ(index_fingerprint(index::index_from_unit_range(-2, 3)), sha256_hex(text_of(labels_of({-2, -1, 0}))));
  EXPECT_EQ(index_fingerprint(index::index_from_unit_range(max - 1, 2)), sha256_hex(text_of(labels_of({max - 1, max}))));
  EXPECT_EQ(index_fingerprint(index::range_index_from_parts(10, 0, -4)), sha256_hex(text_of(labels_of({10, 6, 2}))));

  // Instants and durations keep their own kinds.
  const Index instants = index::index_from_datetime_ns({1, -5});
  EXPECT_EQ(index_fingerprint(instants),
            sha256_hex(text_of({IndexLabel::datetime64(1), IndexLabel::datetime64(-5)})));
  EXPECT_NE(index_fingerprint(instants), index_fingerprint(index::index_from_timedelta_ns({1, -5})));
}

TEST(FingerprintIndex, ComputedOnceAndSharedWithCopies) {
  const Index index = index::index_new({IndexLabel::utf8("b"), IndexLabel::float64(2.5)});
  const Index early_copy = index;  // made before the fingerprint exists
  EXPECT_EQ(index.fingerprint_cell().get(), nullptr);
  const std::string fp = index_fingerprint(index);
  EXPECT_EQ(fp, sha256_hex(R"([{"kind":"utf8","value":"b"},{"kind":"float64","value":2.5}])"));
  ASSERT_NE(early_copy.fingerprint_cell().get(), nullptr);
  EXPECT_EQ(*early_copy.fingerprint_cell().get(), fp);
  EXPECT_EQ(index_fingerprint(early_copy), fp);

  // Same labels, another index: same fingerprint, own cell.
  const Index other = index::index_new({IndexLabel::utf8("b"), IndexLabel::float64(2.5)});
  EXPECT_EQ(other.fingerprint_cell().get(), nullptr);
  EXPECT_EQ(index_fingerprint(other), fp);
}

}  // namespace fingerprint_text_test_local
}  // namespace
}  // namespace qv::frame
