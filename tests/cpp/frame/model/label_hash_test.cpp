#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/model/label_hash.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "frame_test_support.h"

using qv::types::HostObject;
using qv::types::IndexLabel;
using qv::types::IntervalClosed;
using qv::types::IntervalSubtype;
using qv::types::NullKind;
using qv::types::ObjectValue;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::PeriodValue;
using qv::types::Scalar;
using qv::types::ScalarKey;
using qv::types::index_label_debug_fmt;
using qv::types::kNaT;
using qv::types::label_eq;
using qv::types::scalar_debug;
using qv::types::scalar_key;
using qv::types::wrap_host_object;
using qv::frame::KeyHasher;
using qv::frame::testing::kNaN;

namespace {

// A held foreign object with a fixed hash.
class HashedHost final : public HostObject {
 public:
  explicit HashedHost(std::uint64_t hash) : hash_(hash) {}
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "<host>"; }
  std::string host_str() const override { return "<host>"; }
  std::string host_display() const override { return "<host>"; }
  std::uint64_t host_hash() const override { return hash_; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.Hashed"; }

 private:
  std::uint64_t hash_;
};

// The byte-string compression written out byte by byte, to cross-check the loads.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}
std::uint64_t le(const std::string& s, std::size_t at, int width) {
  std::uint64_t w = 0;
  for (int i = width - 1; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(s[at + i]);
  return w;
}
std::uint64_t reference_text_hash(const std::string& b) {
  std::uint64_t s0 = 0x243f6a8885a308d3ULL, s1 = 0x13198a2e03707344ULL;
  const std::size_t n = b.size();
  if (n > 16) {
    for (std::size_t off = 0; off < n - 16; off += 16) {
      const std::uint64_t t = mix(s0 ^ le(b, off, 8), 0xa4093822299f31d0ULL ^ le(b, off + 8, 8));
      s0 = s1;
      s1 = t;
    }
    s0 ^= le(b, n - 16, 8);
    s1 ^= le(b, n - 8, 8);
  } else if (n >= 8) {
    s0 ^= le(b, 0, 8);
    s1 ^= le(b, n - 8, 8);
  } else if (n >= 4) {
    s0 ^= le(b, 0, 4);
    s1 ^= le(b, n - 4, 4);
  } else if (n >= 1) {
    s0 ^= static_cast<unsigned char>(b[0]);
    s1 ^= (static_cast<std::uint64_t>(static_cast<unsigned char>(b[n - 1])) << 8) |
          static_cast<unsigned char>(b[n / 2]);
  }
  return mix(s0, s1) ^ n;
}

std::uint64_t label_state(const IndexLabel& label) {
  KeyHasher h;
  qv::frame::label_hash(label, h);
  return h.state();
}

std::uint64_t key_state(const Scalar& value) {
  KeyHasher h;
  qv::frame::scalar_key_hash(scalar_key(value), h);
  return h.state();
}

std::uint64_t words_state(std::initializer_list<std::uint64_t> words) {
  KeyHasher h;
  for (std::uint64_t w : words) h.add_word(w);
  return h.state();
}

}  // namespace

TEST(KeyHasher, CheckValues) {
  EXPECT_EQ(qv::frame::hash_text_bytes("abc"), 0x800f6fadd6111505ULL);
  KeyHasher h;
  h.add_text("abc");
  EXPECT_EQ(h.state(), 0x541f3091a6122038ULL);
  EXPECT_EQ(h.finish(), 0x46984880e1507cc2ULL);
  EXPECT_EQ(key_state(Scalar::utf8("abc")), 0xb1708ef93aa8cf2cULL);
  EXPECT_EQ(words_state({5}), 5 * KeyHasher::kMultiplier);
}

TEST(KeyHasher, TextHashMatchesReferenceAcrossLengthPaths) {
  std::string text;
  for (int n = 0; n <= 70; ++n) {
    EXPECT_EQ(qv::frame::hash_text_bytes(text), reference_text_hash(text)) << "length " << n;
    text += static_cast<char>(0x80 + n * 7);  // high bytes catch sign-extension in loads
  }
  EXPECT_EQ(qv::frame::hash_text_bytes(""), mix(0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL));
}

TEST(KeyHasher, TextsAndMultiValueKeysKeepTheirBoundaries) {
  KeyHasher two, one;
  two.add_text("a");
  two.add_text("b");
  one.add_text("ab");
  EXPECT_NE(two.state(), one.state());

  const Scalar a = Scalar::int64(1);
  const std::vector<ScalarKey> pair = {scalar_key(a), scalar_key(a)};
  const std::vector<ScalarKey> single = {scalar_key(a)};
  KeyHasher hp, hs;
  qv::frame::scalar_keys_hash(pair, hp);
  qv::frame::scalar_keys_hash(single, hs);
  EXPECT_NE(hp.state(), hs.state());
  EXPECT_EQ(hs.state(), words_state({1, 2, 1}));  // count, variant, value
  EXPECT_FALSE(qv::frame::scalar_keys_eq(pair, single));
  EXPECT_TRUE(qv::frame::scalar_keys_eq(pair, pair));
}

TEST(LabelHash, EqualLabelsHashAlike) {
  const PeriodFreq weekly{PeriodFreqKind::Weekly, 6};
  struct Case {
    IndexLabel a, b;
  };
  const Case cases[] = {
      {IndexLabel::int64(3), IndexLabel::float64(3.0)},
      {IndexLabel::int64(0), IndexLabel::float64(-0.0)},
      {IndexLabel::float64(kNaN), IndexLabel::float64(std::bit_cast<double>(0xfff0000000000001ULL))},
      {IndexLabel::interval({-0.0, 1.0, IntervalClosed::Right, IntervalSubtype::Float64}),
       IndexLabel::interval({0.0, 1.0, IntervalClosed::Right, IntervalSubtype::Float64})},
      {IndexLabel::period({5, weekly}), IndexLabel::period({5, weekly})},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(label_eq(c.a, c.b)) << index_label_debug_fmt(c.a);
    EXPECT_EQ(label_state(c.a), label_state(c.b)) << index_label_debug_fmt(c.a);
  }
}

TEST(LabelHash, WordSequences) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const auto fold = [](std::uint64_t b) { return b ^ (b >> 32); };
  // Out of the integer range or fractional: hashed as a float.
  EXPECT_EQ(label_state(IndexLabel::float64(9223372036854775808.0)), words_state({4, fold(bits(9223372036854775808.0))}));
  EXPECT_EQ(label_state(IndexLabel::float64(1e300)), words_state({4, fold(bits(1e300))}));
  EXPECT_EQ(label_state(IndexLabel::float64(kNaN)), words_state({4, fold(0x7ff8000000000000ULL)}));
  EXPECT_EQ(label_state(IndexLabel::float64(-7.0)), words_state({0, static_cast<std::uint64_t>(-7)}));
  EXPECT_EQ(label_state(IndexLabel::period({9, {PeriodFreqKind::Monthly, 4}})), words_state({7, 9, 2}));
  EXPECT_EQ(label_state(IndexLabel::period({9, {PeriodFreqKind::Annual, 12}})), words_state({7, 9, 0, 12}));
  EXPECT_EQ(label_state(IndexLabel::null(NullKind::NaT)), words_state({9, 2}));
  EXPECT_EQ(label_state(IndexLabel::boolean(true)), words_state({5, 1}));
  // NaN end points keep their own bits.
  const double other_nan = std::bit_cast<double>(0x7ff0000000000002ULL);
  EXPECT_EQ(label_state(IndexLabel::interval({other_nan, 1.0, IntervalClosed::Both, IntervalSubtype::Float64})),
            words_state({8, 0x7ff0000000000002ULL, bits(1.0), 2}));
}

TEST(LabelHash, PeriodsOfOneOrdinalDifferByFrequency) {
  // As labels and as keys: a monthly and a daily period of one ordinal are two values.
  const PeriodValue monthly{12, {PeriodFreqKind::Monthly, 0}};
  const PeriodValue daily{12, {PeriodFreqKind::Daily, 0}};
  EXPECT_NE(label_state(IndexLabel::period(monthly)), label_state(IndexLabel::period(daily)));
  EXPECT_NE(key_state(Scalar::period(monthly)), key_state(Scalar::period(daily)));
  EXPECT_FALSE(qv::frame::scalar_key_eq(scalar_key(Scalar::period(monthly)), scalar_key(Scalar::period(daily))));
  EXPECT_EQ(key_state(Scalar::period(monthly)), key_state(Scalar::period(PeriodValue{12, {PeriodFreqKind::Monthly, 0}})));
}

TEST(ScalarKeyHash, CanonicalKeysAndEquality) {
  struct Case {
    Scalar a, b;
    bool equal;
  };
  const Case cases[] = {
      {Scalar::float64(kNaN), Scalar::float64(-kNaN), true},
      {Scalar::float64(kNaN), Scalar::null(NullKind::NaN), true},
      {Scalar::float64(0.0), Scalar::float64(-0.0), true},
      {Scalar::datetime64(kNaT), Scalar::timedelta64(kNaT), true},
      {Scalar::datetime64(kNaT), Scalar::null(NullKind::NaN), false},
      {Scalar::int64(1), Scalar::float64(1.0), false},
      {Scalar::int64(1), Scalar::boolean(true), false},
      {Scalar::interval(0, 1, IntervalClosed::Right, IntervalSubtype::Int64),
       Scalar::interval(0, 1, IntervalClosed::Right, IntervalSubtype::Float64), true},
      {Scalar::utf8("ab"), Scalar::utf8("abc"), false},
  };
  for (const Case& c : cases) {
    const ScalarKey ka = scalar_key(c.a), kb = scalar_key(c.b);
    EXPECT_EQ(qv::frame::scalar_key_eq(ka, kb), c.equal) << scalar_debug(c.a) << " vs " << scalar_debug(c.b);
    if (c.equal) {
      EXPECT_EQ(key_state(c.a), key_state(c.b)) << scalar_debug(c.a);
    }
  }
  const auto fold = [](std::uint64_t b) { return b ^ (b >> 32); };
  EXPECT_EQ(key_state(Scalar::float64(2.5)), words_state({3, fold(std::bit_cast<std::uint64_t>(2.5))}));
  EXPECT_EQ(key_state(Scalar::float64(-0.0)), words_state({3, 0}));
  EXPECT_EQ(key_state(Scalar::null(NullKind::NaT)), words_state({0, 2}));
}

TEST(ObjectValueHash, WordSequencesByKind) {
  KeyHasher list;
  qv::frame::object_value_hash(ObjectValue::list({Scalar::int64(1), Scalar::utf8("a")}), list);
  KeyHasher expect_list;
  expect_list.add_word(0);
  expect_list.add_text("1");
  expect_list.add_text("'a'");
  EXPECT_EQ(list.state(), expect_list.state());

  KeyHasher bytes;
  qv::frame::object_value_hash(ObjectValue::bytes("xyz"), bytes);
  EXPECT_EQ(bytes.state(), words_state({2, 3, qv::frame::hash_text_bytes("xyz")}));

  KeyHasher host;
  qv::frame::object_value_hash(wrap_host_object(std::make_unique<HashedHost>(42)), host);
  EXPECT_EQ(host.state(), words_state({1, 42}));

  // Inside a label the kind word comes first.
  EXPECT_EQ(label_state(IndexLabel::object(ObjectValue::bytes("xyz"))),
            words_state({6, 2, 3, qv::frame::hash_text_bytes("xyz")}));
}

TEST(ObjectValueHash, EqualListsHashAlike) {
  // Equal elements whose texts differ: signed zeros, and interval subtypes (ignored by
  // equality but shown in the text); nested lists too.
  struct Case {
    std::vector<Scalar> a, b;
  };
  const Case cases[] = {
      {{Scalar::float64(0.0)}, {Scalar::float64(-0.0)}},
      {{Scalar::interval(-0.0, 2, IntervalClosed::Left, IntervalSubtype::Int64)},
       {Scalar::interval(0.0, 2, IntervalClosed::Left, IntervalSubtype::Float64)}},
      {{Scalar::utf8("x"), Scalar::object(ObjectValue::list({Scalar::float64(-0.0)}))},
       {Scalar::utf8("x"), Scalar::object(ObjectValue::list({Scalar::float64(0.0)}))}},
  };
  for (const Case& c : cases) {
    const ObjectValue a = ObjectValue::list(c.a), b = ObjectValue::list(c.b);
    ASSERT_TRUE(qv::frame::object_value_eq(a, b));
    KeyHasher ha, hb;
    qv::frame::object_value_hash(a, ha);
    qv::frame::object_value_hash(b, hb);
    EXPECT_EQ(ha.state(), hb.state()) << scalar_debug(c.a[0]);
  }
  // Different lists still differ.
  KeyHasher h1, h2;
  qv::frame::object_value_hash(ObjectValue::list({Scalar::int64(1)}), h1);
  qv::frame::object_value_hash(ObjectValue::list({Scalar::float64(1.0)}), h2);
  EXPECT_NE(h1.state(), h2.state());
}
