#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "index/index_build.h"
#include "io/csv_parse_cache.h"
#include "io/read_frame_helpers.h"

namespace qv::io {
namespace {

// A frame told apart by its one column's name.
frame::DataFrame marked(const std::string& name) {
  frame::ColumnMap columns;
  columns.emplace(name, columnar::column_from_scalars({types::Scalar::int64(1)}));
  return assemble_read_frame(index::default_range_index(1), std::move(columns), {name});
}

std::string marker(const std::optional<frame::DataFrame>& df) {
  if (!df) return "miss";
  return frame::frame_column_names_owned(*df).at(0);
}

// Texts unique to each test, so that entries left by other tests never match.
std::string text(const char* test, const char* which) { return std::string(test) + "," + which + "\n1,2\n"; }

TEST(CsvParseCache, RepeatedReadsHit) {
  const std::string a = text("repeat", "A");
  EXPECT_EQ(marker(csv_parse_cache_get(0, a)), "miss");
  csv_parse_cache_put(0, a, marked("A"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, a)), "A");
  EXPECT_EQ(marker(csv_parse_cache_get(0, a)), "A");
  // Same length, other bytes.
  std::string other = a;
  other.back() = '\r';
  EXPECT_EQ(marker(csv_parse_cache_get(0, other)), "miss");
}

TEST(CsvParseCache, KeepsTwoMostRecentlyUsed) {
  const std::string a = text("lru1", "A"), b = text("lru1", "B"), c = text("lru1", "C");
  csv_parse_cache_put(0, a, marked("A"));
  csv_parse_cache_put(0, b, marked("B"));
  csv_parse_cache_put(0, c, marked("C"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, a)), "miss");  // A, B, C, A misses A
  EXPECT_EQ(marker(csv_parse_cache_get(0, b)), "B");
  EXPECT_EQ(marker(csv_parse_cache_get(0, c)), "C");

  const std::string x = text("lru2", "A"), y = text("lru2", "B"), z = text("lru2", "C");
  csv_parse_cache_put(0, x, marked("A"));
  csv_parse_cache_put(0, y, marked("B"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, x)), "A");  // A moves to the front
  csv_parse_cache_put(0, z, marked("C"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, y)), "miss");
  EXPECT_EQ(marker(csv_parse_cache_get(0, x)), "A");
}

TEST(CsvParseCache, PathFlagsAreSeparateEntries) {
  const std::string a = text("flags", "A");
  csv_parse_cache_put(0, a, marked("zero"));
  csv_parse_cache_put(1, a, marked("one"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, a)), "zero");
  EXPECT_EQ(marker(csv_parse_cache_get(1, a)), "one");
  // Storing the same key again replaces the entry instead of adding one.
  csv_parse_cache_put(1, a, marked("one again"));
  EXPECT_EQ(marker(csv_parse_cache_get(1, a)), "one again");
  EXPECT_EQ(marker(csv_parse_cache_get(0, a)), "zero");
}

TEST(CsvParseCache, LargeTextsNeverStored) {
  const std::string big(kCsvCacheMaxBytes + 1, 'x');
  csv_parse_cache_put(0, big, marked("big"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, big)), "miss");
  const std::string limit(kCsvCacheMaxBytes, 'y');
  csv_parse_cache_put(0, limit, marked("limit"));
  EXPECT_EQ(marker(csv_parse_cache_get(0, limit)), "limit");
}

TEST(CsvParseCache, ConcurrentUse) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 300; ++i) {
        const std::string key = "thread" + std::to_string(t) + "," + std::to_string(i % 3);
        const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i % 3);
        csv_parse_cache_put(static_cast<std::uint8_t>(t % 2), key, marked(name));
        const auto got = csv_parse_cache_get(static_cast<std::uint8_t>(t % 2), key);
        if (got && marker(got) != name) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qv::io
