#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "io/csv_inference.h"
#include "io/io_error.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_inference_test_local {

struct Fed {
  ColumnInference state;
  ColumnTexts texts;
};

Fed feed(const std::vector<std::string>& fields, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  Fed out{ColumnInference::with_capacity(4), {}};
  to = std::min(to, fields.size());
  for (std::size_t i = from; i < to; ++i) {
    out.texts.bytes += fields[i];
    out.texts.offsets.push_back(out.texts.bytes.size());
    infer_push_field(out.state, fields[i]);
  }
  return out;
}

std::string num(double v) { return fmt::format("{}", v); }

std::string flagged(const std::vector<std::string>& values, const std::vector<std::uint8_t>& flags, bool has_flags) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ",";
    const bool present = !has_flags || (i < flags.size() && flags[i] != 0);
    out += present ? values[i] : "_";
  }
  if (has_flags && flags.size() != values.size()) out += " BAD-FLAGS";
  return out;
}

// The state as it would finish: wide integers resolved, absent flags read as all present,
// so that serial and merged states compare by what they mean.
std::string state_text(const ColumnInference& c) {
  switch (c.state.index()) {
    case 0: {
      const auto& s = std::get<InferInt64>(c.state);
      std::vector<std::string> v;
      for (const auto x : s.values) v.push_back(std::to_string(x));
      return "Int64[" + flagged(v, s.flags, s.has_flags) + "]";
    }
    case 1: {
      auto s = std::get<InferFloat64>(c.state);
      if (s.saw_float) {
        for (const auto& [row, x] : s.wide) s.values.at(row) = types::int_to_f64_as_text(x);
      }
      std::vector<std::string> v;
      for (const auto x : s.values) v.push_back(num(x));
      return std::string("Float64[") + flagged(v, s.flags, s.has_flags) + "]" + (s.saw_float ? " saw_float" : "");
    }
    case 2: {
      const auto& s = std::get<InferBool>(c.state);
      std::vector<std::string> v;
      for (const auto x : s.values) v.push_back(x ? "T" : "F");
      return "Bool[" + flagged(v, s.flags, s.has_flags) + "]";
    }
    case 3: return "Text";
    default: return "Mixed";
  }
}

using test_text::column_text;

}  // namespace csv_inference_test_local
using namespace csv_inference_test_local;

TEST(CsvInference, FieldsDecideTheState) {
  struct Case {
    std::vector<std::string> fields;
    std::string state;
  };
  const std::vector<Case> cases = {
      {{"1", "2", "3"}, "Int64[1,2,3]"},
      {{"1", "2.5"}, "Float64[1,2.5] saw_float"},
      {{"1", "", "3"}, "Float64[1,_,3]"},
      {{"true", "False", "TRUE"}, "Bool[T,F,T]"},
      {{"true", "NA"}, "Bool[T,_]"},
      {{"NA", "true"}, "Mixed"},
      {{"a", "b"}, "Text"},
      {{"a", "NA"}, "Mixed"},
      {{"1", "true"}, "Mixed"},
      {{"1", "x"}, "Mixed"},
      {{"2.5", "x"}, "Mixed"},
      {{"true", "1"}, "Mixed"},
      {{"x", "1"}, "Mixed"},
      {{" 5 "}, "Int64[5]"},
      {{"+5", "-0"}, "Int64[5,0]"},
      {{"\xC2\xA0" "7"}, "Int64[7]"},
      {{"9223372036854775807", "-9223372036854775808"}, "Int64[9223372036854775807,-9223372036854775808]"},
      {{"inf", "-Infinity"}, "Float64[inf,-inf] saw_float"},
      {{" inf"}, "Text"},
      {{"-"}, "Text"},
      {{"1e400"}, "Text"},
      {{"1e000000000000000001"}, "Text"},
      {{"1e"}, "Text"},
      {{"NAN"}, "Text"},
      {{" NA"}, "Text"},
      {{"true "}, "Text"},
      {{"1e5", ".5", " 2.5 "}, "Float64[100000,0.5,2.5] saw_float"},
      {{"-1.#QNAN", "#N/A N/A", "null"}, "Float64[_,_,_]"},
      {{"", "1"}, "Float64[_,1]"},
      {{"1", "", "2.5", "NULL"}, "Float64[1,_,2.5,_] saw_float"},
      {{"#N/A N/A x"}, "Text"},
      {{}, "Int64[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.fields, "|")));
    EXPECT_EQ(state_text(feed(c.fields).state), c.state);
  }
}

TEST(CsvInference, FinishedColumns) {
  struct Case {
    std::vector<std::string> fields;
    std::string column;
  };
  const std::vector<Case> cases = {
      {{"1", "2", "3"}, "int64=1,2,3"},
      {{"1", "2.5"}, "float64=1,2.5"},
      {{"1", "", "3"}, "float64=1,NaN,3"},
      {{"true", "False", "TRUE"}, "bool=True,False,True"},
      {{"a", "b"}, "object='a','b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.fields, "|")));
    Fed f = feed(c.fields);
    EXPECT_EQ(column_text(finish_column_state(std::move(f.state), std::move(f.texts))), c.column);
  }
}

// Mixed, all-missing and empty columns take the field-by-field build; the result must be
// what that build gives for the same texts.
TEST(CsvInference, FallbackBuildsFieldByField) {
  const std::vector<std::vector<std::string>> cases = {
      {"NA", "true"}, {"a", "NA"}, {"1", "x"}, {"", ""}, {"true", "NA"}, {},
  };
  for (const auto& fields : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(fields, "|")));
    Fed f = feed(fields);
    const columnar::Column col = finish_column_state(std::move(f.state), std::move(f.texts));
    EXPECT_EQ(columnar::column_len(col), fields.size());
  }
  Fed text_missing = feed({"a", "NA"});
  EXPECT_EQ(column_text(finish_column_state(std::move(text_missing.state), std::move(text_missing.texts))),
            "object='a',NaN");
  Fed mixed = feed({"1", "x"});
  EXPECT_EQ(column_text(finish_column_state(std::move(mixed.state), std::move(mixed.texts))), "object='1','x'");
}

TEST(CsvInference, WideIntegersReadLikeTheirDigits) {
  for (const std::int64_t wide : {std::int64_t{9007199254740993}, std::numeric_limits<std::int64_t>::max(),
                                  std::int64_t{-1234567890123456789}}) {
    const std::string digits = std::to_string(wide);
    SCOPED_TRACE(digits);
    // After a float text the integer reads as a float text of the same digits would.
    Fed then_float = feed({digits, "0.5"});
    columnar::Column a = finish_column_state(std::move(then_float.state), std::move(then_float.texts));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(columnar::column_scalar_at(a, 0)->as_f64()),
              std::bit_cast<std::uint64_t>(types::int_to_f64_as_text(wide)));
    // Before one too: the float after the missing value decides.
    Fed missing_then_float = feed({digits, "", "0.5"});
    columnar::Column b = finish_column_state(std::move(missing_then_float.state), std::move(missing_then_float.texts));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(columnar::column_scalar_at(b, 0)->as_f64()),
              std::bit_cast<std::uint64_t>(types::int_to_f64_as_text(wide)));
    // Only missing values: the nearest double.
    Fed then_missing = feed({digits, ""});
    columnar::Column c = finish_column_state(std::move(then_missing.state), std::move(then_missing.texts));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(columnar::column_scalar_at(c, 0)->as_f64()),
              std::bit_cast<std::uint64_t>(static_cast<double>(wide)));
    EXPECT_TRUE(columnar::column_scalar_at(c, 1)->is_missing());
  }
  // Past the int64 range the digits are a float text.
  const Fed overflow = feed({"9223372036854775808"});
  ASSERT_EQ(overflow.state.state.index(), 1u);
  EXPECT_EQ(std::get<InferFloat64>(overflow.state.state).values,
            std::vector<double>{types::parse_signed_number_text("9223372036854775808").value});
}

namespace csv_inference_test_local {
// Fields that reach every state and every transition, wide integers and the texts that
// look like numbers or missing values but are not.
const std::vector<std::string> kPool = {
    "1", "-7", "9007199254740993", "9223372036854775807", "2.5", "1e5", "inf", "", "NA", "nan",
    "true", "FALSE", "x", " inf", " NA", "-",
};
// Pools biased to one family so that typed states survive long columns.
const std::vector<std::vector<std::size_t>> kFamilies = {
    {0, 1, 2, 3},                // integers
    {0, 2, 3, 4, 5, 7, 8},       // numbers and missing
    {7, 8, 9, 10, 11},           // booleans and missing
    {12, 13, 14, 15},            // texts
    {0, 4, 7, 10, 12},           // anything
    {7, 8, 10, 11, 0},           // booleans with a stray integer
};

std::vector<std::string> random_column(std::mt19937_64& rng) {
  const auto& family = kFamilies[rng() % kFamilies.size()];
  const std::size_t len = rng() % 10;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < len; ++i) {
    // Mostly the family, now and then any field.
    const std::size_t pick = rng() % 8 == 0 ? rng() % kPool.size() : family[rng() % family.size()];
    out.push_back(kPool[pick]);
  }
  return out;
}

Fed merge_fed(Fed earlier, Fed chunk) {
  const std::uint64_t rows = earlier.texts.offsets.size() - 1;
  ColumnInference merged =
      merge_column_states(std::move(earlier.state), earlier.texts, std::move(chunk.state), chunk.texts, rows);
  return Fed{std::move(merged), std::move(earlier.texts)};
}

}  // namespace csv_inference_test_local

TEST(CsvInference, MergeEqualsSerialFeedAtEverySplit) {
  std::mt19937_64 rng(20261218);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string> fields = random_column(rng);
    const Fed serial = feed(fields);
    const std::string expected = state_text(serial.state);
    for (std::size_t cut = 0; cut <= fields.size(); ++cut) {
      const Fed merged = merge_fed(feed(fields, 0, cut), feed(fields, cut));
      ASSERT_EQ(state_text(merged.state), expected) << fmt::format("{}", fmt::join(fields, "|")) << " cut " << cut;
      ASSERT_EQ(merged.texts.bytes, serial.texts.bytes);
      ASSERT_EQ(merged.texts.offsets, serial.texts.offsets);
    }
    // Three chunks merged in order, as the parallel reader does.
    const std::size_t a = fields.empty() ? 0 : rng() % (fields.size() + 1);
    const std::size_t b = a + (fields.size() == a ? 0 : rng() % (fields.size() - a + 1));
    const Fed three = merge_fed(merge_fed(feed(fields, 0, a), feed(fields, a, b)), feed(fields, b));
    ASSERT_EQ(state_text(three.state), expected) << fmt::format("{}", fmt::join(fields, "|")) << " cuts " << a << "," << b;
  }
}

TEST(CsvInference, MergeOfFixedChunks) {
  struct Case {
    std::vector<std::string> earlier;
    std::vector<std::string> chunk;
    std::string merged;
  };
  const std::vector<Case> cases = {
      {{"1"}, {"2"}, "Int64[1,2]"},
      {{"1"}, {"2.5"}, "Float64[1,2.5] saw_float"},
      {{"2.5"}, {"1", ""}, "Float64[2.5,1,_] saw_float"},
      {{"true"}, {"NA", ""}, "Bool[T,_,_]"},
      {{"true"}, {"NA", "false"}, "Bool[T,_,F]"},
      {{"true"}, {"NA", "x"}, "Mixed"},
      {{"true"}, {"1"}, "Mixed"},
      {{"a"}, {"b"}, "Text"},
      {{"a"}, {"1"}, "Mixed"},
      {{}, {"true"}, "Bool[T]"},
      {{}, {"a"}, "Text"},
      {{"a"}, {}, "Text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} + {}", fmt::join(c.earlier, "|"), fmt::join(c.chunk, "|")));
    EXPECT_EQ(state_text(merge_fed(feed(c.earlier), feed(c.chunk)).state), c.merged);
  }
}

TEST(CsvInference, FinishChecksTheOffsets) {
  ColumnTexts bad;
  bad.bytes = "ab";
  bad.offsets = {0, 3};
  EXPECT_ANY_THROW(finish_column_state(ColumnInference::with_capacity(0), std::move(bad)));
}

}  // namespace
}  // namespace qv::io
