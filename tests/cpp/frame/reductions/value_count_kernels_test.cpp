#include "frame/reductions/value_count_kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/validity.h"
#include "frame_test_support.h"
#include "reductions/value_count_test_support.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {

using namespace testing;
namespace vct = vc_testing;
using types::IndexLabel;
using types::Scalar;

std::vector<double> distinct_values(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i) * 1.5 + 0.25;
  return v;
}

TEST(ValueCountKernels, CountsIntegersInFirstSeenOrderSkippingNaT) {
  const std::vector<std::int64_t> v = {3, 1, 3, types::kNaT, 1, 3};
  const auto pairs = count_i64_first_seen(v);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].value, 3);
  EXPECT_EQ(pairs[0].count, 3u);
  EXPECT_EQ(pairs[1].value, 1);
  EXPECT_EQ(pairs[1].count, 2u);
}

TEST(ValueCountKernels, SampleCardinalityBoundary) {
  struct Case {
    std::size_t distinct;
    bool low;
  };
  for (const Case c : {Case{500, true}, Case{501, false}, Case{1, true}}) {
    std::vector<double> v(2000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % c.distinct);
    EXPECT_EQ(f64_sample_low_cardinality(v), c.low) << c.distinct;
  }
  // NaN takes no part; -0.0 and 0.0 are one value.
  std::vector<double> zeros(8, -0.0);
  zeros[1] = 0.0;
  zeros[2] = kNaN;
  EXPECT_TRUE(f64_sample_low_cardinality(zeros));
}

TEST(ValueCountKernels, AllUniqueAnswersOnlyForDistinctInputsAbove127) {
  EXPECT_FALSE(value_counts_f64_all_unique(distinct_values(127)).has_value());
  const auto answered = value_counts_f64_all_unique(distinct_values(128));
  ASSERT_TRUE(answered.has_value());
  ASSERT_EQ(answered->size(), 128u);
  EXPECT_EQ((*answered)[5].value, 5 * 1.5 + 0.25);
  EXPECT_EQ((*answered)[5].count, 1u);

  std::vector<double> zeros = distinct_values(300);
  zeros[0] = -0.0;
  zeros[299] = 0.0;  // not in the sample: the full check finds it
  EXPECT_FALSE(value_counts_f64_all_unique(zeros).has_value());
  std::vector<double> repeats = distinct_values(5000);
  for (std::size_t i = 0; i < repeats.size(); i += 2) repeats[i] = 1.0;
  EXPECT_FALSE(value_counts_f64_all_unique(repeats).has_value());
}

TEST(ValueCountKernels, MaskedAllUniqueCoversValidRowsOnly) {
  std::vector<double> v = distinct_values(400);
  columnar::ValidityMask mask = columnar::validity_new_all_valid(400);
  columnar::validity_set(mask, 3, false);
  v[3] = v[10];  // a duplicate hidden by the mask
  const auto answered = value_counts_f64_all_unique_masked(v, mask);
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->size(), 399u);
  EXPECT_EQ((*answered)[3].value, v[4]);

  // Fewer than 128 valid samples decline.
  columnar::ValidityMask sparse = columnar::validity_new_all_invalid(400);
  for (std::uint64_t i = 0; i < 100; ++i) columnar::validity_set(sparse, i, true);
  EXPECT_FALSE(value_counts_f64_all_unique_masked(v, sparse).has_value());
}

TEST(ValueCountKernels, SortsCountsDescendingStably) {
  std::vector<F64CountEntry> e = {{1, 1, 1}, {2, 2, 3}, {3, 3, 1}, {4, 4, 3}};
  sort_counts_descending(e);
  EXPECT_EQ(e[0].value, 2);
  EXPECT_EQ(e[1].value, 4);
  EXPECT_EQ(e[2].value, 1);
  EXPECT_EQ(e[3].value, 3);
}

TEST(ValueCountKernels, PairsSerialAndParallelAgree) {
  std::vector<F64CountEntry> entries;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    const double x = i == 7 ? -0.0 : static_cast<double>(i) / 3.0;
    entries.push_back({x == 0.0 ? 0.0 : x, x, i == 9 ? ~std::uint64_t{0} : i + 1});
  }
  const auto [serial, parallel] = vct::serial_and_parallel([&] { return value_count_pairs_f64(entries); });
  ASSERT_EQ(serial.first.size(), 20000u);
  ASSERT_EQ(parallel.first.size(), 20000u);
  for (std::size_t i = 0; i < serial.first.size(); ++i) {
    ASSERT_TRUE(types::label_eq(serial.first[i], parallel.first[i])) << i;
    ASSERT_EQ(serial.second[i].as_int64(), parallel.second[i].as_int64()) << i;
  }
  EXPECT_EQ(serial.second[9].as_int64(), INT64_MAX);
  EXPECT_TRUE(std::signbit(serial.first[7].as_f64()));  // the first-seen value, not the key
}

TEST(ValueCountKernels, ScalarToLabel) {
  struct Case {
    Scalar value;
    std::string text;
  };
  const std::vector<Case> texts = {
      {Scalar::float64(0.5), "0.5"},         {Scalar::float64(2.0), "2.0"},    {Scalar::float64(1e20), "1e20"},
      {Scalar::float64(0.0001), "0.0001"},   {Scalar::float64(0.00001), "1e-5"}, {Scalar::float64(-0.0), "-0.0"},
      {Scalar::float64(kNaN), "NaN"},        {Scalar::float64(-kInf), "-inf"}, {Scalar::boolean(true), "True"},
      {Scalar::utf8("x"), "x"},              {Scalar::float64(1.5e-7), "1.5e-7"},
  };
  for (const auto& c : texts) {
    const IndexLabel label = scalar_to_label(c.value);
    ASSERT_TRUE(label.is(types::IndexLabelKind::Utf8)) << c.text;
    EXPECT_EQ(label.as_utf8(), c.text);
  }
  EXPECT_EQ(scalar_to_label(Scalar::int64(-4)).as_int64(), -4);
  EXPECT_EQ(scalar_to_label(Scalar::null(types::NullKind::NaT)).null_kind(), types::NullKind::NaT);
  EXPECT_EQ(scalar_to_label(Scalar::null()).null_kind(), types::NullKind::NaN);
}

}  // namespace
}  // namespace qv::frame
