#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/gather/element_services.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::utf8_column;
using qv::types::DType;
using qv::types::DTypeKind;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::columnar::testing::kU64Max;

struct F64Piece {
  std::vector<double> buffer;
  std::uint64_t start, count;
};

Column f64_pieces(const std::vector<F64Piece>& pieces, ValidityMask* mask = nullptr) {
  std::vector<F64SliceRecord> records;
  std::uint64_t total = 0;
  for (const auto& p : pieces) {
    records.push_back({share_vec(p.buffer), p.start, p.count});
    total += p.count;
  }
  return Column(DType(DTypeKind::Float64), make_storage(ConcatF64Slices{.pieces = share_vec(records), .total = total}),
                mask ? *mask : validity_new_all_valid(total));
}

Column i64_pieces(const std::vector<std::vector<std::int64_t>>& pieces) {
  std::vector<I64SliceRecord> records;
  std::uint64_t total = 0;
  for (const auto& p : pieces) {
    records.push_back({share_vec(p), 0, p.size()});
    total += p.size();
  }
  return Column(DType(DTypeKind::Int64), make_storage(ConcatI64Slices{.pieces = share_vec(records), .total = total}),
                validity_new_all_valid(total));
}

std::vector<std::string> column_texts(const Column& c) {
  std::vector<std::string> out;
  for (const auto& v : column_values(c)) out.push_back(v.as_utf8());
  return out;
}

std::string str(std::span<const char> s) { return std::string(s.begin(), s.end()); }

// A 20-value buffer with NaNs, read from element 3 for 13 values: enough for the
// eight-value blocks and a tail.
std::vector<double> noisy() {
  std::vector<double> b(20);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = (i % 5 == 0) ? kNaN : static_cast<double>((i * 7) % 11) - 4.0;
  return b;
}

}  // namespace

TEST(BackingReads, Float64PieceReductions) {
  const Column c = f64_pieces({{{2.0, 7.0}, 0, 2}, {{9.0}, 0, 0}, {{5.0}, 0, 1}});
  EXPECT_EQ(concat_f64_slices_min_max(c, true), 7.0);
  EXPECT_EQ(concat_f64_slices_min_max(c, false), 2.0);
  EXPECT_EQ(concat_f64_slices_product(c), 70.0);

  // NaN is passed over by the extremes; the product follows IEEE arithmetic.
  const auto buf = noisy();
  const Column n = f64_pieces({{buf, 3, 13}, {{-9.5, kNaN}, 0, 2}});
  double mx = -kInf, mn = kInf;
  for (std::size_t i = 3; i < 16; ++i) {
    if (buf[i] > mx) mx = buf[i];
    if (buf[i] < mn) mn = buf[i];
  }
  EXPECT_EQ(concat_f64_slices_min_max(n, true), mx);
  EXPECT_EQ(concat_f64_slices_min_max(n, false), -9.5);
  EXPECT_TRUE(std::isnan(*concat_f64_slices_product(n)));

  const Column empty = f64_pieces({});
  EXPECT_FALSE(concat_f64_slices_min_max(empty, true).has_value());
  EXPECT_EQ(concat_f64_slices_product(empty), 1.0);
}

TEST(BackingReads, AllNaNPiecesHaveNoExtreme) {
  const Column all_nan = f64_pieces({{{kNaN, kNaN}, 0, 2}, {std::vector<double>(11, kNaN), 1, 9}});
  EXPECT_FALSE(concat_f64_slices_min_max(all_nan, true).has_value());
  EXPECT_FALSE(concat_f64_slices_min_max(all_nan, false).has_value());
  // An infinity that equals the start value is still a real extreme.
  const Column minus_inf = f64_pieces({{{kNaN, -kInf}, 0, 2}});
  EXPECT_EQ(concat_f64_slices_min_max(minus_inf, true), -kInf);
  const Column plus_inf = f64_pieces({{{kInf}, 0, 1}, {{kNaN}, 0, 1}});
  EXPECT_EQ(concat_f64_slices_min_max(plus_inf, false), kInf);
}

TEST(BackingReads, Int64PieceReductions) {
  const Column c = i64_pieces({{3, -8, 12, 5, 0, 7, 7, 1, 2}, {}, {-20, 40}});
  EXPECT_EQ(concat_i64_slices_min_max(c, true), 40);
  EXPECT_EQ(concat_i64_slices_min_max(c, false), -20);
  EXPECT_EQ(concat_i64_slices_product(c), 0);

  const Column none = i64_pieces({});
  EXPECT_FALSE(concat_i64_slices_min_max(none, true).has_value());
  EXPECT_FALSE(concat_i64_slices_min_max(none, false).has_value());
  EXPECT_EQ(concat_i64_slices_product(none), 1);

  // Wraps modulo 2^64 instead of overflowing.
  const Column big = i64_pieces({{std::numeric_limits<std::int64_t>::max()}, {2}});
  EXPECT_EQ(concat_i64_slices_product(big), -2);
}

TEST(BackingReads, PieceReductionsDeclineOtherColumns) {
  ValidityMask one_missing = validity_from_words({0b01}, 2);
  const Column masked = f64_pieces({{{1.0, 2.0}, 0, 2}}, &one_missing);
  EXPECT_FALSE(concat_f64_slices_min_max(masked, true).has_value());
  EXPECT_FALSE(concat_f64_slices_product(masked).has_value());
  const Column plain = column_from_f64_vec({1.0, 2.0});
  EXPECT_FALSE(concat_f64_slices_min_max(plain, true).has_value());
  EXPECT_FALSE(concat_i64_slices_product(plain).has_value());
  const Column ints = column_from_i64_vec({1, 2});
  EXPECT_FALSE(concat_i64_slices_min_max(ints, false).has_value());
  // A piece outside its buffer is a broken invariant, not a read past the end.
  const Column bad = f64_pieces({{{1.0, 2.0}, 1, 2}});
  EXPECT_NE(panic_text([&] { concat_f64_slices_product(bad); }), "");
}

TEST(BackingReads, CounterPatternColumns) {
  const std::string id = "id";
  struct Case {
    std::string prefix;
    std::uint64_t first, rows, digits;
    bool accepted;
  };
  const Case cases[] = {
      {"id", 255, 1, 2, true},
      {"id", 255, 2, 2, false},  // 256 needs three digits
      {"", 0, 1, 2, false},
      {"id", 0, 1, 0, false},
      {"id", 0, 1, 17, false},
      {"id", kU64Max, 1, 16, true},
      {"id", kU64Max, 2, 16, false},        // the last counter overflows
      {"id", 0, kU64Max, 16, false},        // the largest count
      {"i", 0, 1ULL << 60, 16, false},   // the bytes overflow
      {"id", 5, 0, 1, true},             // no rows
      {"\xff", 0, 1, 1, false},          // not UTF-8
  };
  for (const Case& c : cases) {
    const auto col = column_from_counter_pattern(c.prefix, c.first, c.rows, c.digits);
    EXPECT_EQ(col.has_value(), c.accepted) << c.prefix << " " << c.first << " " << c.rows << " " << c.digits;
    if (col) {
      EXPECT_EQ(column_len(*col), c.rows);
      EXPECT_TRUE(col->dtype().is(DTypeKind::Utf8));
    }
  }

  const auto col = column_from_counter_pattern(id, 254, 2, 2);
  ASSERT_TRUE(col.has_value());
  EXPECT_EQ(column_texts(*col), (std::vector<std::string>{"idfe", "idff"}));
  const auto p = column_counter_pattern(*col);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(str(p->prefix), "id");
  EXPECT_EQ(p->first, 254u);
  EXPECT_EQ(p->rows, 2u);
  EXPECT_EQ(p->digits, 2u);
}

TEST(BackingReads, CounterPatternOfATextBuffer) {
  const Column ids = utf8_column({"id-00a", "id-00b"});
  const auto p = column_counter_pattern(ids);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(str(p->prefix), "id-");
  EXPECT_EQ(p->first, 10u);
  EXPECT_EQ(p->rows, 2u);
  EXPECT_EQ(p->digits, 3u);

  EXPECT_FALSE(column_counter_pattern(utf8_column({"id-00a", "id-00c"})).has_value());
  EXPECT_FALSE(column_counter_pattern(utf8_column({"a", "bb"})).has_value());
  EXPECT_FALSE(column_counter_pattern(column_from_i64_vec({1})).has_value());
  const Column with_missing =
      column_from_utf8_parts({'x', '1', 'x', '2'}, {0, 2, 4}, validity_from_words({0b01}, 2));
  EXPECT_FALSE(column_counter_pattern(with_missing).has_value());
}

TEST(BackingReads, SharedTextWindowView) {
  const Column base = utf8_column({"a", "bc", "def"});
  const auto* buf = base.storage().get_if<Utf8Buffer>();
  ASSERT_NE(buf, nullptr);
  const auto window = [&](std::uint64_t offset, std::uint64_t length) {
    return Column(DType(DTypeKind::Utf8),
                  make_storage(Utf8Window{.offset = offset, .length = length, .bytes = buf->bytes, .offsets = buf->offsets}),
                  validity_new_all_valid(length));
  };
  const auto last = column_utf8_view_shared(window(2, 1));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->bytes.data(), buf->bytes->data()) << "the shared buffer, not a copy";
  EXPECT_EQ(std::vector<std::uint64_t>(last->offsets.begin(), last->offsets.end()), (std::vector<std::uint64_t>{3, 6}));
  EXPECT_FALSE(column_utf8_view_shared(window(2, 2)).has_value());
  EXPECT_FALSE(column_utf8_view_shared(window(kU64Max, 2)).has_value());

  const auto whole = column_utf8_view_shared(base);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->rows(), 3u);
}

TEST(BackingReads, Float64WindowsShareTheWholeBufferCell) {
  std::vector<double> data(10);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>(i);
  const auto shared = share_vec(data);
  const auto whole = std::make_shared<ValuesCell>();
  const Column a = column_f64_window(shared, 3, 4, whole);
  const Column b = column_f64_window(shared, 8, 2, whole);
  EXPECT_EQ(column_len(a), 4u);
  EXPECT_EQ(column_finite_hint(a), FiniteHint::Unknown);
  EXPECT_EQ(whole->get(), nullptr);
  ASSERT_EQ(column_values(a).size(), 4u);
  EXPECT_EQ(column_values(a)[0].as_f64(), 3.0);
  ASSERT_NE(whole->get(), nullptr);
  EXPECT_EQ(whole->get()->size(), 10u);
  EXPECT_EQ(column_values(b)[1].as_f64(), 9.0);
  EXPECT_EQ(shared.use_count(), 3);

  const Column own = column_f64_window(shared, 0, 0, nullptr);
  EXPECT_EQ(column_values(own).size(), 0u);
  EXPECT_NE(panic_text([&] { column_f64_window(shared, 8, 3, nullptr); }), "");
}
