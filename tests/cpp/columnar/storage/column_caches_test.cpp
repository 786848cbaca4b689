#include "columnar/storage/column_caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/merge_output.h"
#include "columnar/storage/validity.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::starts_with;
using qv::columnar::testing::ThreadStartGuard;
using qv::columnar::testing::WorkerCountGuard;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
using qv::columnar::testing::kU64Max;

using qv::columnar::testing::buf;

struct Text {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets;
};
Text text_of(std::initializer_list<std::string_view> rows) {
  Text t{{}, {0}};
  for (std::string_view r : rows) {
    t.bytes.insert(t.bytes.end(), r.begin(), r.end());
    t.offsets.push_back(t.bytes.size());
  }
  return t;
}

// Runs `fn` on `threads` threads released together; returns what each saw.
template <class R, class Fn>
std::vector<R> on_threads(int threads, Fn fn) {
  std::vector<R> seen(threads);
  std::atomic<bool> go{false};
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        seen[t] = fn();
      });
    go = true;
  }
  return seen;
}

}  // namespace

// ---- the facts ----

TEST(ColumnCacheFacts, DenseCycleOf) {
  struct Row {
    std::vector<std::int64_t> codes;
    DenseCycle expected;
  };
  const std::vector<Row> rows = {
      {{5, 6, 7, 5, 6}, {true, 5, 3, 5}},
      {{4, 4, 4}, {true, 4, 1, 3}},
      {{0, 1, 2}, {true, 0, 3, 3}},  // the start never recurs: one round
      {{-2, -1, 0, -2}, {true, -2, 3, 4}},
      {{kI64Max - 1, kI64Max, kI64Max - 1}, {true, kI64Max - 1, 2, 3}},
      {{kI64Max, kI64Max}, {true, kI64Max, 1, 2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.codes));
    EXPECT_EQ(dense_cycle_of(r.codes), r.expected);
  }
  // Not cycles: a gap, a wrong value after the first round, a count past 2^63 - 1.
  for (const std::vector<std::int64_t>& codes :
       {std::vector<std::int64_t>{1, 2, 4}, {0, 1, 0, 2}, {0, 1, 0, 1, 1}, {kI64Max, 0}, {3, 3, 4}}) {
    SCOPED_TRACE(::testing::PrintToString(codes));
    const DenseCycle d = dense_cycle_of(codes);
    EXPECT_FALSE(d.is_cycle);
    EXPECT_EQ(d.len, codes.size());
  }
  EXPECT_EQ(dense_cycle_of({}), (DenseCycle{false, 0, 0, 0}));
}

TEST(ColumnCacheFacts, MaskProgressionOf) {
  auto mask = [](std::uint64_t n, std::initializer_list<std::uint64_t> set, std::uint8_t byte = 1) {
    std::vector<std::uint8_t> m(n, 0);
    for (std::uint64_t p : set) m[p] = byte;
    return m;
  };
  struct Row {
    std::string name;
    std::vector<std::uint8_t> mask;
    MaskProgression expected;
  };
  const std::vector<Row> rows = {
      {"2, 5, 8", mask(10, {2, 5, 8}), {true, 2, 3, 3}},
      {"2, 5, 9", mask(10, {2, 5, 9}), {false, 2, 3, 2}},
      {"single 7", mask(10, {7}), {true, 7, 1, 1}},
      {"none", mask(10, {}), {false, 0, 0, 0}},
      {"empty", {}, {false, 0, 0, 0}},
      {"every row", mask(4, {0, 1, 2, 3}), {true, 0, 1, 4}},
      // Long clear stretches between set bytes, any non-zero byte counting as set.
      {"sparse", mask(200, {17, 90, 163}, 0xFE), {true, 17, 73, 3}},
      {"late break", mask(200, {0, 64, 128, 191}), {false, 0, 64, 3}},
      {"last byte", mask(73, {72}), {true, 72, 1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(mask_progression_of(r.mask), r.expected);
  }
}

TEST(ColumnCacheFacts, UniformWidthAndStrictAscent) {
  struct Row {
    std::string name;
    Text text;
    UniformWidth width;
    bool ascending;
  };
  const std::vector<Row> rows = {
      {"ab cd ef", text_of({"ab", "cd", "ef"}), {true, 2}, true},
      {"b a", text_of({"b", "a"}), {true, 1}, false},
      {"a a", text_of({"a", "a"}), {true, 1}, false},
      {"a ab", text_of({"a", "ab"}), {false, 0}, true},  // a proper prefix is smaller
      {"ab a", text_of({"ab", "a"}), {false, 0}, false},
      {"a \\x80", text_of({"a", "\x80"}), {true, 1}, true},  // bytes order as unsigned
      {"empty strings", text_of({"", ""}), {true, 0}, false},
      {"one string", text_of({"zz"}), {true, 2}, true},
      {"no strings", {{}, {0}}, {true, 0}, true},
      {"no offsets", {{}, {}}, {false, 0}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(uniform_width_of(r.text.offsets), r.width);
    EXPECT_EQ(strictly_ascending_of(r.text.bytes, r.text.offsets), r.ascending);
  }
  // Widths from a non-zero first offset; a decreasing offset is no uniform width.
  EXPECT_EQ(uniform_width_of(std::vector<std::uint64_t>{3, 5, 7}), (UniformWidth{true, 2}));
  EXPECT_EQ(uniform_width_of(std::vector<std::uint64_t>{0, 2, 1}), (UniformWidth{false, 0}));
  EXPECT_EQ(uniform_width_of(std::vector<std::uint64_t>{4, 2}), (UniformWidth{false, 0}));

  // Every offset is checked before an answer, since a true answer hands the offsets
  // out: past the bytes or backwards is a panic even after a descent or for one string.
  const std::vector<char> ab{'a', 'b'};
  for (const std::vector<std::uint64_t>& bad :
       {std::vector<std::uint64_t>{0, 1, 2, 9}, {0, 2, 1}, {0, 9}, {3}, {1, 0, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    EXPECT_NE(panic_text([&] { strictly_ascending_of(ab, bad); }), "");
  }
  const std::vector<char> ba{'b', 'a'};
  EXPECT_NE(panic_text([&] { strictly_ascending_of(ba, std::vector<std::uint64_t>{0, 1, 2, 9}); }), "");
}

TEST(ColumnCacheFacts, AllFiniteOf) {
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Row {
    std::string name;
    std::vector<double> values;
    bool finite;
  };
  std::vector<double> long_tail(1000, 1.0);
  long_tail.back() = -kInf;
  const std::vector<Row> rows = {
      {"empty", {}, true},
      {"extremes", {big, -big, tiny, -0.0, 0.0}, true},
      {"one infinity", {1.0, kInf, 2.0}, false},
      {"NaN", {kNaN}, false},
      {"negative NaN", {-kNaN}, false},
      {"infinity in a later block", long_tail, false},
      {"finite long buffer", std::vector<double>(1000, -3.5), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(all_finite_of(std::span<const double>(r.values)), r.finite);
  }

  // Windows are read in order and only inside themselves.
  auto a = buf<double>({kInf, 1.0, 2.0});
  auto b = buf<double>({3.0, kNaN});
  using W = std::vector<F64SliceRecord>;
  EXPECT_TRUE(all_finite_of(W{{a, 1, 2}, {b, 0, 1}}));
  EXPECT_FALSE(all_finite_of(W{{a, 1, 2}, {b, 0, 2}}));
  EXPECT_TRUE(all_finite_of(W{}));
  EXPECT_TRUE(all_finite_of(W{{a, 3, 0}, {nullptr, 0, 0}}));
  EXPECT_NE(panic_text([&] { all_finite_of(W{{a, 1, 2}, {b, 1, 2}}); }), "");
  EXPECT_NE(panic_text([&] { all_finite_of(W{{a, kU64Max, 2}}); }), "");
  // The walk stops at the first non-finite value, before a broken window.
  EXPECT_FALSE(all_finite_of(W{{a, 0, 1}, {b, 5, 5}}));
}

// ---- the slots ----

TEST(ColumnCacheSlots, AccessorsReadTheirBackings) {
  // Dense cycles of an owned buffer and of concatenated pieces.
  auto i64 = make_storage(I64Buffer{.data = buf<std::int64_t>({5, 6, 7, 5, 6})});
  EXPECT_EQ(backing_dense_cycle(*i64->get_if<I64Buffer>()), (DenseCycle{true, 5, 3, 5}));
  auto pieces = buf<std::int64_t>({0, 1, 2, 9});
  auto concat =
      make_storage(ConcatI64Slices{.pieces = buf<I64SliceRecord>({{pieces, 0, 3}, {pieces, 0, 2}}), .total = 5});
  EXPECT_EQ(backing_dense_cycle(*concat->get_if<ConcatI64Slices>()), (DenseCycle{true, 0, 3, 5}));

  // Progressions of the lazily defined bool backings read their derived bytes.
  auto strided = make_storage(
      BoolStrided{.start = 9, .step = -1, .length = 10, .data = buf<std::uint8_t>({1, 0, 0, 1, 0, 0, 1, 0, 0, 0})});
  EXPECT_EQ(backing_mask_progression(*strided->get_if<BoolStrided>()), (MaskProgression{true, 3, 3, 3}));
  auto shifted =
      make_storage(BoolShifted{.fill = true, .shift = 2, .length = 5, .data = buf<std::uint8_t>({0, 0, 0, 0, 0})});
  EXPECT_EQ(backing_mask_progression(*shifted->get_if<BoolShifted>()), (MaskProgression{true, 0, 1, 2}));

  // Finite flags: whole buffers, windows, chunk lists and gathers.
  auto data = buf<double>({1.0, kInf, 2.0, 3.0});
  EXPECT_FALSE(backing_all_finite(*f64_buffer_storage_maybe_nan(data, FiniteHint::Unknown)->get_if<F64Buffer>()));
  EXPECT_FALSE(backing_all_finite(*make_storage(F64SharedVec{.data = data})->get_if<F64SharedVec>()));
  EXPECT_TRUE(backing_all_finite(*f64_window_storage(data, 2, 2, FiniteHint::Unknown)->get_if<F64Window>()));
  EXPECT_FALSE(backing_all_finite(*f64_window_storage(data, 1, 1, FiniteHint::Unknown)->get_if<F64Window>()));
  EXPECT_TRUE(backing_all_finite(
      *make_storage(ConcatF64Slices{.pieces = buf<F64SliceRecord>({{data, 0, 1}, {data, 2, 2}}), .total = 3})
           ->get_if<ConcatF64Slices>()));
  auto gather = make_storage(F64Gather{.base = 2, .data = data, .positions = buf<std::uint64_t>({1, 0, 1})});
  EXPECT_TRUE(backing_all_finite(*gather->get_if<F64Gather>()));
  EXPECT_FALSE(backing_all_finite(
      *make_storage(F64Gather{.base = 0, .data = data, .positions = buf<std::uint64_t>({0, 1})})->get_if<F64Gather>()));

  // A flag the builder filled is never recomputed, even against the values.
  EXPECT_TRUE(backing_all_finite(*f64_buffer_storage(buf<double>({kInf}), FiniteHint::Finite)->get_if<F64Buffer>()));
}

TEST(ColumnCacheSlots, ConcurrentFirstReadersGetOneValue) {
  // Big enough that the first reader is still computing when the others arrive.
  const std::uint64_t n = 1 << 20;
  std::vector<std::int64_t> codes(n);
  std::vector<std::uint8_t> bools(n, 0);
  std::vector<double> floats(n, 0.5);
  for (std::uint64_t i = 0; i < n; ++i) codes[i] = static_cast<std::int64_t>(i % 1000);
  for (std::uint64_t i = 3; i < n; i += 7) bools[i] = 1;
  auto i64 = make_storage(I64Buffer{.data = buf(std::move(codes))});
  auto strided = make_storage(BoolStrided{.start = 0, .step = 1, .length = n, .data = buf(std::move(bools))});
  auto f64 = f64_buffer_storage_maybe_nan(buf(std::move(floats)), FiniteHint::Unknown);
  const Text t = text_of({"a", "b", "c"});
  auto text = make_storage(Utf8Buffer{.bytes = buf(t.bytes), .offsets = buf(t.offsets)});

  struct Seen {
    const DenseCycle* cycle = nullptr;
    const MaskProgression* progression = nullptr;
    const bool* finite = nullptr;
    const Scalar* values = nullptr;
    bool ascending = false;
  };
  const auto seen = on_threads<Seen>(8, [&] {
    Seen s;
    s.cycle = &backing_dense_cycle(*i64->get_if<I64Buffer>());
    s.progression = &backing_mask_progression(*strided->get_if<BoolStrided>());
    backing_all_finite(*f64->get_if<F64Buffer>());
    s.finite = f64->get_if<F64Buffer>()->finite.get();
    s.values = column_storage_values(*i64).data();
    s.ascending = utf8_buffer_strictly_ascending(*text->get_if<Utf8Buffer>());
    return s;
  });
  for (const Seen& s : seen) {
    EXPECT_EQ(s.cycle, seen[0].cycle);
    EXPECT_EQ(s.progression, seen[0].progression);
    EXPECT_EQ(s.finite, seen[0].finite);
    EXPECT_EQ(s.values, seen[0].values);
    EXPECT_TRUE(s.ascending);
  }
  EXPECT_EQ(*seen[0].cycle, (DenseCycle{true, 0, 1000, n}));
  EXPECT_EQ(*seen[0].progression, (MaskProgression{true, 3, 7, (n - 3 + 6) / 7}));
  ASSERT_NE(seen[0].finite, nullptr);
  EXPECT_TRUE(*seen[0].finite);
}

TEST(ColumnCacheSlots, PanickingInitialiserLeavesTheSlotEmpty) {
  // Broken inputs: the panic reaches the reader, the slot stays empty, and the next
  // reader runs the initialiser again.
  auto short_buf = buf<double>({1.0});
  auto concat = make_storage(ConcatF64Slices{.pieces = buf<F64SliceRecord>({{short_buf, 0, 2}}), .total = 2});
  const auto& cb = *concat->get_if<ConcatF64Slices>();
  const std::string first = panic_text([&] { backing_all_finite(cb); });
  EXPECT_NE(first, "");
  EXPECT_EQ(cb.finite.get(), nullptr);
  EXPECT_EQ(panic_text([&] { backing_all_finite(cb); }), first);

  const Text t = text_of({"b", "c"});
  auto text = make_storage(Utf8Buffer{.bytes = buf(t.bytes), .offsets = buf<std::uint64_t>({0, 1, 7})});
  const auto& tb = *text->get_if<Utf8Buffer>();
  EXPECT_NE(panic_text([&] { utf8_buffer_strictly_ascending(tb); }), "");
  EXPECT_EQ(tb.facts->strictly_ascending.get(), nullptr);

  auto pieces =
      make_storage(ConcatI64Slices{.pieces = buf<I64SliceRecord>({{buf<std::int64_t>({1}), 1, 1}}), .total = 1});
  const auto& pb = *pieces->get_if<ConcatI64Slices>();
  EXPECT_NE(panic_text([&] { backing_dense_cycle(pb); }), "");
  EXPECT_EQ(pb.dense_cycle.get(), nullptr);
  EXPECT_EQ(pb.typed.get(), nullptr);

  // A failure that goes away: the workers of a large expansion cannot start, then can.
  WorkerCountGuard workers(4);
  auto runs = make_storage(RepeatRuns{.rows = 400000, .runs = {{1, 200000}, {2, 200000}}});
  const auto& rb = *runs->get_if<RepeatRuns>();
  {
    ThreadStartGuard no_threads(0);
    EXPECT_TRUE(starts_with(panic_text([&] { column_storage_values(*runs); }), "failed to spawn thread"));
  }
  EXPECT_EQ(rb.typed.get(), nullptr);
  EXPECT_EQ(rb.scalars.get(), nullptr);
  const auto values = column_storage_values(*runs);
  ASSERT_EQ(values.size(), 400000u);
  EXPECT_EQ(values[199999].as_int64(), 1);
  EXPECT_EQ(values[200000].as_int64(), 2);
}

TEST(ColumnCacheSlots, ClonesRestartComputedFactsButKeepKnownFlags) {
  // Dense cycles and progressions start again in a clone.
  auto i64 = make_storage(I64Buffer{.data = buf<std::int64_t>({1, 2, 1})});
  const DenseCycle& cycle = backing_dense_cycle(*i64->get_if<I64Buffer>());
  auto i64_clone = column_storage_clone(*i64);
  EXPECT_EQ(i64_clone->get_if<I64Buffer>()->dense_cycle.get(), nullptr);
  EXPECT_EQ(backing_dense_cycle(*i64_clone->get_if<I64Buffer>()), cycle);
  EXPECT_NE(&backing_dense_cycle(*i64_clone->get_if<I64Buffer>()), &cycle);

  auto bools = make_storage(BoolShifted{.fill = false, .shift = -1, .length = 3, .data = buf<std::uint8_t>({1, 1, 0})});
  backing_mask_progression(*bools->get_if<BoolShifted>());
  EXPECT_EQ(column_storage_clone(*bools)->get_if<BoolShifted>()->progression.get(), nullptr);

  // A finite flag computed on demand travels with the clone, like a builder's.
  auto data = buf<double>({1.0, kNaN});
  const std::vector<StoragePtr> floats = {
      f64_buffer_storage_maybe_nan(data, FiniteHint::Unknown),
      make_storage(F64SharedVec{.data = data}),
      make_storage(ConcatF64Slices{.pieces = buf<F64SliceRecord>({{data, 0, 2}}), .total = 2}),
      f64_window_storage(data, 0, 2, FiniteHint::Unknown),
      make_storage(F64Gather{.base = 0, .data = data, .positions = buf<std::uint64_t>({1})}),
  };
  for (const StoragePtr& s : floats) {
    SCOPED_TRACE(static_cast<int>(s->tag()));
    std::visit(
        [&](const auto& b) {
          using B = std::decay_t<decltype(b)>;
          if constexpr (requires { backing_all_finite(b); }) {
            EXPECT_FALSE(backing_all_finite(b));
            auto clone = column_storage_clone(*s);
            const bool* carried = clone->template get_if<B>()->finite.get();
            ASSERT_NE(carried, nullptr);
            EXPECT_FALSE(*carried);
          } else {
            ADD_FAILURE() << "no finite flag";
          }
        },
        s->backing);
  }

  // Text facts are shared with every clone: computing on the clone fills the original.
  const Text t = text_of({"id-00a", "id-00b"});
  auto text = make_storage(Utf8Buffer{.bytes = buf(t.bytes), .offsets = buf(t.offsets)});
  auto text_clone = column_storage_clone(*text);
  EXPECT_EQ(utf8_buffer_common_width(*text_clone->get_if<Utf8Buffer>()), std::optional<std::uint64_t>(6));
  EXPECT_TRUE(utf8_buffer_strictly_ascending(*text_clone->get_if<Utf8Buffer>()));
  const Utf8BufferFacts& facts = *text->get_if<Utf8Buffer>()->facts;
  ASSERT_NE(facts.uniform_width.get(), nullptr);
  EXPECT_EQ(*facts.uniform_width.get(), (UniformWidth{true, 6}));
  ASSERT_NE(facts.strictly_ascending.get(), nullptr);
}

TEST(ColumnCacheSlots, SharedEmptyVector) {
  const auto first = shared_empty_vector();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(first->capacity(), 0u);
  const auto others = on_threads<std::shared_ptr<WordVec>>(4, [] { return shared_empty_vector(); });
  for (const auto& p : others) EXPECT_EQ(p.get(), first.get());
  // Every all-valid mask stands on it; the slot keeps its own reference.
  const ValidityMask a = validity_new_all_valid(10);
  const ValidityMask b = validity_new_all_valid(0);
  EXPECT_EQ(&a.words(), first.get());
  EXPECT_TRUE(a.shares_words_with(b));
  EXPECT_GE(first.use_count(), 2 + static_cast<long>(others.size()) + 2);
}

// ---- repeat backings: the stored row count is what the expansion produces ----

TEST(RepeatRowCounts, BuildersCountOnlyPairedCounts) {
  // Counts without a value add no rows: the row count and the rows agree.
  const Column ints = column_from_repeat_values({1, 2}, buf<std::uint64_t>({2, 1, 4}));
  EXPECT_EQ(column_len(ints), 3u);
  EXPECT_EQ(ints.validity().len(), 3u);
  EXPECT_EQ(dbg(column_values(ints)), (std::vector<std::string>{"Int64(1)", "Int64(1)", "Int64(2)"}));
  ASSERT_TRUE(column_i64_slice(ints).has_value());
  EXPECT_EQ(column_i64_slice(ints)->size(), 3u);

  const Column floats = column_from_repeat_values_f64({1.5}, buf<std::uint64_t>({2, 3}));
  EXPECT_EQ(column_len(floats), 2u);
  EXPECT_EQ(dbg(column_values(floats)), (std::vector<std::string>{"Float64(1.5)", "Float64(1.5)"}));

  // Values without a count are ignored as before.
  EXPECT_EQ(column_len(column_from_repeat_values({1, 2, 3}, buf<std::uint64_t>({1, 1}))), 2u);

  // A large expansion over workers agrees with the serial one.
  std::vector<std::int64_t> values(300000);
  std::vector<std::uint64_t> counts(300002, 1);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(i);
  std::vector<std::int64_t> serial;
  {
    WorkerCountGuard one(1);
    const Column c = column_from_repeat_values(values, buf(counts));
    serial.assign(column_i64_slice(c)->begin(), column_i64_slice(c)->end());
  }
  qv::columnar::testing::ParallelGuard eight(8);
  const Column c = column_from_repeat_values(values, buf(counts));
  EXPECT_EQ(column_len(c), 300000u);
  const auto parallel = column_i64_slice(c);
  ASSERT_TRUE(parallel.has_value());
  EXPECT_EQ(std::vector<std::int64_t>(parallel->begin(), parallel->end()), serial);
  EXPECT_EQ(serial, values);
}

TEST(RepeatRowCounts, BackingsThatDisagreeWithTheirRowCountPanic) {
  // Backings built by hand with a stored row count their pattern does not produce:
  // reading them is a panic, never a column shorter (or longer) than it claims.
  struct Row {
    std::string name;
    StoragePtr storage;
    std::uint64_t produced;
  };
  const auto runs = buf<PositionRun>({{0, 2}, {kMissingRunStart, 1}});
  const DenseCycleKey left{0, 2, 4}, right{1, 2, 3};
  DenseCycleLeftRepeat left_repeat;
  left_repeat.left = left;
  left_repeat.right = right;
  left_repeat.rows = 7;
  left_repeat.values = buf<std::int64_t>({1, 2, 3, 4});
  const std::vector<Row> rows = {
      {"repeat values",
       make_storage(RepeatValues{.rows = 5, .counts = buf<std::uint64_t>({2, 1}), .values = {1, 2}}), 3},
      {"repeat values f64",
       make_storage(RepeatValuesF64{.rows = 4, .counts = buf<std::uint64_t>({2, 9}), .values = {0.5}}), 2},
      {"repeat runs", make_storage(RepeatRuns{.rows = 2, .runs = {{7, 3}}}), 3},
      {"slices i64",
       make_storage(RepeatedSlicesI64{.rows = 4, .slices = buf<PositionRun>({{0, 2}}), .source = {1, 2}}), 2},
      {"slices f64",
       make_storage(RepeatedSlicesF64{.rows = 1, .slices = buf<PositionRun>({{0, 2}}), .source = {1, 2}}), 2},
      {"nullable slice runs i64", make_storage(I64NullableSliceRuns{.rows = 4, .runs = runs, .values = {1, 2}}), 3},
      {"nullable slice runs f64", make_storage(F64NullableSliceRuns{.rows = 2, .runs = runs, .values = {1, 2}}), 3},
      {"nullable repeat values",
       make_storage(F64NullableRepeatValues{.rows = 9,
                                            .valid = buf<std::uint8_t>({1, 0}),
                                            .counts = buf<std::uint64_t>({2, 1, 5}),
                                            .values = {1.5, 2.5}}),
       3},
      {"nullable position runs",
       make_storage(F64NullablePositionRuns{
           .rows = 1, .runs = runs, .positions = buf<std::uint64_t>({0, 0}), .values = buf<double>({1})}),
       3},
      {"nullable gather repeat",
       make_storage(F64NullableGatherRepeat{.rows = 6,
                                            .positions = buf<std::uint64_t>({0}),
                                            .valid = buf<std::uint8_t>({1, 1}),
                                            .counts = buf<std::uint64_t>({2, 2}),
                                            .values = buf<double>({5})}),
       2},
      {"dense-cycle left repeat", make_storage(std::move(left_repeat)), 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::uint64_t claimed = column_storage_len(*r.storage);
    const std::string expected =
        "lazy backing produces " + std::to_string(r.produced) + " rows for a row count of " + std::to_string(claimed);
    EXPECT_EQ(panic_text([&] { column_storage_values(*r.storage); }), expected);
    EXPECT_EQ(panic_text([&] { column_storage_values(*r.storage); }), expected) << "the cell stays retryable";
  }
  // The typed view of such a column refuses too, instead of a short slice.
  const Column bad(DType(DTypeKind::Int64), rows[0].storage, validity_new_all_valid(5));
  EXPECT_EQ(panic_text([&] { column_i64_slice(bad); }), "lazy backing produces 3 rows for a row count of 5");
}

TEST(RepeatRowCounts, NullableGatherRepeatPairsUpToTheShortestList) {
  // A zero count among the pairs: the rows come from every pair, not from the first
  // `rows` pairs.
  auto s = make_storage(F64NullableGatherRepeat{.rows = 1,
                                                .positions = buf<std::uint64_t>({0, 1}),
                                                .valid = buf<std::uint8_t>({1, 1}),
                                                .counts = buf<std::uint64_t>({0, 1}),
                                                .values = buf<double>({5, 6})});
  EXPECT_EQ(dbg(column_storage_values(*s)), (std::vector<std::string>{"Float64(6.0)"}));
  // Repeated Float64 slices materialise through their typed cell: one expansion.
  auto slices =
      make_storage(RepeatedSlicesF64{.rows = 3, .slices = buf<PositionRun>({{1, 1}, {0, 2}}), .source = {1, 2}});
  EXPECT_EQ(dbg(column_storage_values(*slices)),
            (std::vector<std::string>{"Float64(2.0)", "Float64(1.0)", "Float64(2.0)"}));
  EXPECT_NE(slices->get_if<RepeatedSlicesF64>()->typed.get(), nullptr);
}
