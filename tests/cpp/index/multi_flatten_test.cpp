#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "columnar/storage/test_hooks.h"
#include "index/multi_flatten.h"
#include "types/host_object.h"
#include "types/scalar.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_flatten_test {
namespace {

class WorkerCount {
 public:
  explicit WorkerCount(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~WorkerCount() { columnar::test_hooks::set_worker_count(0); }
};

std::vector<std::string> labels_of(const Index& index) {
  std::vector<std::string> out;
  for (const IndexLabel& l : index.labels().values()) out.push_back(l.as_utf8());
  return out;
}

// The bytes and offsets of a flattened index, compared whole.
std::pair<std::vector<char>, std::vector<std::uint64_t>> buffers_of(const Index& index) {
  const auto* src = index.labels().source_as<Utf8BufferSource>();
  EXPECT_NE(src, nullptr);
  return {*src->bytes, *src->offsets};
}

MultiIndex mixed_rows(std::uint64_t n) {
  LabelVec a, b, c;
  for (std::uint64_t r = 0; r < n; ++r) {
    a.push_back(I(static_cast<std::int64_t>(r) * 7919 - 1000000));
    b.push_back(r % 5 == 0 ? F(r * 0.5) : S("k" + std::to_string(r % 97)));
    c.push_back(r % 11 == 0 ? DT(static_cast<std::int64_t>(r) * 1000000000) : B(r % 2 == 0));
  }
  return multiindex_from_arrays({a, b, c});
}

TEST(MultiIndexFlatten, RowsJoinedBySeparator) {
  const MultiIndex mi = rows({{S("a"), I(1)}, {S("b"), I(-2)}});
  EXPECT_EQ(labels_of(multiindex_to_flat_index(mi, ", ")), (std::vector<std::string>{"a, 1", "b, -2"}));
  EXPECT_EQ(labels_of(multiindex_to_flat_index(mi, "")), (std::vector<std::string>{"a1", "b-2"}));

  const MultiIndex one = rows({{S("x y")}, {F(2.0)}, {N(NullKind::NaN)}, {B(false)}, {DT(0)}});
  EXPECT_EQ(labels_of(multiindex_to_flat_index(one, "|")),
            (std::vector<std::string>{"x y", "2.0", "NaN", "False", "1970-01-01 00:00:00"}));

  const MultiIndex extreme = rows({{I(std::numeric_limits<std::int64_t>::min()), I(0)}});
  EXPECT_EQ(labels_of(multiindex_to_flat_index(extreme, "/")), (std::vector<std::string>{"-9223372036854775808/0"}));
}

TEST(MultiIndexFlatten, EmptyRecordsGiveEmptyFreshIndexes) {
  for (const MultiIndex& mi : {multiindex_from_tuples({}), multiindex_from_arrays({{}, {}})}) {
    const Index flat = multiindex_to_flat_index(mi, ", ");
    EXPECT_EQ(index_len(flat), 0u);
    EXPECT_FALSE(flat.name().has_value());
  }
  const MultiIndex mi = rows({{S("a")}});
  EXPECT_NE(multiindex_to_flat_index(mi, ",").id(), multiindex_to_flat_index(mi, ",").id());
}

TEST(MultiIndexFlatten, PlanFollowsHeightAndWorkers) {
  WorkerCount eight(8);
  struct Case {
    std::uint64_t height;
    std::uint64_t chunks;
    std::uint64_t chunk_rows;
  };
  const std::vector<Case> cases = {
      {0, 1, 0},
      {49999, 1, 49999},
      {50000, 3, 16667},  // 50,000 / 16,384 = 3 workers: 16,667 + 16,667 + 16,666 rows
      {1000000, 8, 125000},
  };
  for (const Case& c : cases) {
    const FlattenPlan plan = multiindex_flatten_plan(c.height);
    EXPECT_EQ(plan.chunks, c.chunks) << c.height;
    EXPECT_EQ(plan.chunk_rows, c.chunk_rows) << c.height;
  }
  {
    WorkerCount many(64);
    EXPECT_EQ(multiindex_flatten_plan(1000000).chunks, 16u);  // at most 16 workers
  }
  WorkerCount one(1);
  EXPECT_EQ(multiindex_flatten_plan(1000000).chunks, 1u);
}

// A live Python-like object switches the process to serial mode.
class InertHost final : public types::HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "inert"; }
  std::string host_str() const override { return "inert"; }
  std::string host_display() const override { return "inert"; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const types::Scalar&) const override { return false; }
  std::string host_type_name() const override { return "inert"; }
};

// Sets the process-wide host flag, so it runs in a process of its own.
TEST(MultiIndexFlattenIsolated, SerialModeFlattensOnTheCallingThread) {
  WorkerCount eight(8);
  types::set_host_flag();
  {
    const InertHost host;
    ASSERT_TRUE(types::serial_mode_active());
    EXPECT_EQ(multiindex_flatten_plan(1000000).chunks, 1u);
    // Not a single thread may start: the call must not need one.
    columnar::test_hooks::limit_thread_starts(0);
    const Index flat = multiindex_to_flat_index(mixed_rows(60000), ",");
    columnar::test_hooks::limit_thread_starts(-1);
    EXPECT_EQ(index_len(flat), 60000u);
  }
  EXPECT_EQ(multiindex_flatten_plan(1000000).chunks, 8u);
}

TEST(MultiIndexFlatten, ParallelEqualsSerialByteForByte) {
  const MultiIndex mi = mixed_rows(120001);
  std::pair<std::vector<char>, std::vector<std::uint64_t>> serial;
  {
    WorkerCount one(1);
    serial = buffers_of(multiindex_to_flat_index(mi, ", "));
  }
  for (const std::uint64_t workers : {2, 3, 8, 16}) {
    WorkerCount n(workers);
    EXPECT_GE(multiindex_flatten_plan(120001).chunks, 2u);
    EXPECT_EQ(buffers_of(multiindex_to_flat_index(mi, ", ")), serial) << workers;
  }
  ASSERT_EQ(serial.second.size(), 120002u);
  EXPECT_EQ(serial.second.front(), 0u);
  EXPECT_EQ(serial.second.back(), serial.first.size());
}

TEST(MultiIndexFlatten, OutputBeyondMemoryIsAMemoryError) {
  const std::string sep(std::size_t{1} << 20, '-');
  const MultiIndex mi = multiindex_from_arrays({LabelVec(1000000, I(1)), LabelVec(1000000, I(2))});
  try {
    multiindex_to_flat_index(mi, sep);
    FAIL() << "expected MemoryError";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
  }
}

TEST(MultiIndexFlatten, FailedThreadStartFailsTheCall) {
  WorkerCount four(4);
  const MultiIndex mi = mixed_rows(70000);
  columnar::test_hooks::limit_thread_starts(1);
  const std::string message = panic_message([&] { multiindex_to_flat_index(mi, ", "); });
  columnar::test_hooks::limit_thread_starts(-1);
  EXPECT_EQ(message.rfind("failed to spawn thread", 0), 0u) << message;
}

}  // namespace
}  // namespace qv::index::test::multi_flatten_test
