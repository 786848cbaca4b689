#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "columnar/storage/column.h"
#include "columnar/storage/test_hooks.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "io/csv_fast_readers.h"
#include "io/csv_inference.h"
#include "io/csv_parallel_join_internal.h"
#include "io/csv_parallel_reader_internal.h"
#include "io/io_error.h"
#include "io/read_frame_helpers.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_parallel_reader_test_local {

struct ParallelSetting {
  explicit ParallelSetting(std::uint64_t workers, std::uint64_t min_bytes = 0) {
    columnar::test_hooks::set_worker_count(workers);
    set_csv_parallel_min_bytes_for_tests(min_bytes);
  }
  ~ParallelSetting() {
    columnar::test_hooks::set_worker_count(0);
    set_csv_parallel_min_bytes_for_tests(0);
  }
};

// One serial pass over the whole data region: the frame a single range gives.
frame::DataFrame serial_frame(std::string_view input, const std::vector<std::string>& names) {
  const std::string_view data = input.substr(input.find('\n') + 1);
  auto chunk = parse_text_chunk(data, names.size());
  EXPECT_TRUE(chunk.has_value());
  frame::ColumnMap columns;
  for (std::size_t i = 0; i < names.size(); ++i) {
    columns.insert_or_assign(names[i], finish_column_state(std::move(chunk->states[i]), std::move(chunk->texts[i])));
  }
  return assemble_read_frame(index_from_labels_or_range(std::nullopt, chunk->rows), std::move(columns), names);
}

using test_text::expect_same_frame;

// Lines from `line(row)` until the text passes `bytes`, under the header.
std::string lines_text(const std::string& header, std::size_t bytes, const std::function<std::string(std::size_t)>& line) {
  std::string s = header + "\n";
  for (std::size_t r = 0; s.size() < bytes; ++r) s += line(r) + "\n";
  return s;
}

TEST(CsvParallelReader, SplitEvenRanges) {
  const std::string four = "aa\nbb\ncc\ndd\n";
  const auto ranges = split_even_ranges(four, four.size(), 2);
  ASSERT_TRUE(ranges.has_value());
  EXPECT_EQ(*ranges, (std::vector<ByteRange>{{0, 9}, {9, 12}}));
  const std::string two = "aaaa\nbbbb\n";
  EXPECT_FALSE(split_even_ranges(two, two.size(), 2));  // one range only
  const std::string none = "aa\nbbbbbbbbbb";
  EXPECT_FALSE(split_even_ranges(none, none.size(), 2));  // no "\n" after the first target
  EXPECT_FALSE(split_even_ranges(four, four.size(), 1));
  EXPECT_FALSE(split_even_ranges(four, 0, 4));
  // Ranges are contiguous, cover the bytes and end after a "\n" or at the end.
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    std::string s;
    const std::size_t len = 1 + rng() % 300;
    for (std::size_t i = 0; i < len; ++i) s.push_back(rng() % 6 == 0 ? '\n' : 'x');
    const auto got = split_even_ranges(s, s.size(), 2 + rng() % 8);
    if (!got) continue;
    ASSERT_GE(got->size(), 2u);
    std::uint64_t at = 0;
    for (const auto& [start, end] : *got) {
      ASSERT_EQ(start, at);
      ASSERT_GT(end, start);
      ASSERT_TRUE(end == s.size() || s[end - 1] == '\n');
      at = end;
    }
    ASSERT_EQ(at, s.size());
  }
}

TEST(CsvParallelReader, ParallelMatchesSerialOnLargeInputs) {
  struct Input {
    const char* what;
    std::vector<std::string> names;
    std::string text;
  };
  constexpr std::size_t kBytes = 2000000;
  const std::vector<std::string> kBool = {"true", "False", "TRUE", "false"};
  const std::vector<Input> inputs = {
      {"text and integers", {"k", "v"}, lines_text("k,v", kBytes, [](std::size_t r) {
         return "x" + std::to_string(r % 97) + "," + std::to_string(r * 7);
       })},
      {"an integer range then a float range", {"a", "b"}, lines_text("a,b", kBytes, [](std::size_t r) {
         return std::to_string(r) + "," + (r < 150000 ? std::to_string(r) : std::to_string(r) + ".25");
       })},
      {"booleans then missing values and booleans", {"f", "n"}, lines_text("f,n", kBytes, [&](std::size_t r) {
         const std::string b = kBool[r % 4];
         return (r < 120000 ? b : (r % 3 == 0 ? std::string() : r % 3 == 1 ? std::string("NA") : b)) + "," +
                std::to_string(r % 11);
       })},
      {"integers then texts (mixed), short lines", {"m", "s", "t"}, lines_text("m,s,t", kBytes, [](std::size_t r) {
         if (r % 13 == 0) return std::to_string(r);  // fewer fields than columns
         return (r < 100000 ? std::to_string(r) : "w" + std::to_string(r)) + "," + std::to_string(r % 5) + ".5,z";
       })},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.what);
    ASSERT_GE(in.text.size(), kBytes);
    std::optional<frame::DataFrame> serial_road;
    {
      ParallelSetting one(1);
      serial_road = read_csv_default_dialect(in.text);
    }
    ParallelSetting four(4);
    const auto before = columnar::test_hooks::thread_starts();
    const auto parallel = read_csv_parallel_inferred(in.text, in.names);
    ASSERT_TRUE(parallel.has_value());
    EXPECT_GE(columnar::test_hooks::thread_starts() - before, 4u);
    expect_same_frame(serial_frame(in.text, in.names), *parallel, in.names);
    expect_same_frame(*serial_road, *parallel, in.names);
  }
}

TEST(CsvParallelReader, Declines) {
  constexpr std::size_t kBytes = 1100000;
  const std::vector<std::string> kv = {"k", "v"};
  const auto plain = [](std::size_t r) { return "x," + std::to_string(r); };
  const std::string good = lines_text("k,v", kBytes, plain);
  {
    ParallelSetting four(4);
    EXPECT_TRUE(read_csv_parallel_inferred(good, kv).has_value());
    std::string quoted = good;
    quoted.replace(quoted.size() / 2, 1, "\"");
    EXPECT_FALSE(read_csv_parallel_inferred(quoted, kv));
    EXPECT_FALSE(read_csv_parallel_inferred(lines_text("k,v\r", kBytes, [](std::size_t r) {
                                              return "x," + std::to_string(r) + "\r";
                                            }),
                                            kv));
    std::string blank = good;
    blank.insert(blank.find('\n', blank.size() / 2) + 1, "\n");
    EXPECT_FALSE(read_csv_parallel_inferred(blank, kv));
    EXPECT_FALSE(read_csv_parallel_inferred(lines_text("k,v", kBytes, [](std::size_t r) { return "x,1,2"; }), kv));
    EXPECT_FALSE(read_csv_parallel_inferred("\n" + good, kv));  // empty header line
    EXPECT_FALSE(read_csv_parallel_inferred(good, {}));
    EXPECT_FALSE(read_csv_parallel_inferred(lines_text("k,v", 1000000, plain), kv));  // below 1,048,576 bytes
  }
  ParallelSetting one(1);
  EXPECT_FALSE(read_csv_parallel_inferred(good, kv));  // a single worker
}

TEST(CsvParallelReader, LoweredThresholdSmallRandomInputs) {
  const std::vector<std::string> cells = {"1", "2.5", "", "NA", "true", "False", "x", "-7", "1e3", " 4", "inf"};
  const std::vector<std::string> names = {"a", "b", "c"};
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    // Each column draws from a few cell kinds so that typed states, not only Mixed, occur.
    std::vector<std::vector<std::string>> pools(3);
    for (auto& pool : pools) {
      for (int k = 0; k < 2; ++k) pool.push_back(cells[rng() % cells.size()]);
    }
    std::string text = "a,b,c\n";
    const std::size_t rows = 2 + rng() % 30;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t fields = rng() % 8 == 0 ? 1 + rng() % 2 : 3;
      for (std::size_t f = 0; f < fields; ++f) {
        if (f) text += ",";
        text += pools[f][rng() % 2];
      }
      text += "\n";
    }
    if (text.find("\n\n") != std::string::npos) continue;  // a blank line declines on both roads
    ParallelSetting eight(8, 1);
    const auto parallel = read_csv_parallel_inferred(text, names);
    if (!parallel) {
      // Only when the lines are too few to split.
      EXPECT_FALSE(split_even_ranges(text.substr(6), text.size() - 6, 8));
      continue;
    }
    expect_same_frame(serial_frame(text, names), *parallel, names);
  }
}

TEST(CsvParallelReader, WorkerExceptionComesBackUnchanged) {
  // The fast readers hand a worker's own error back, not an area text around it.
  const std::vector<int> items = {0, 1, 2, 3};
  try {
    csv_fast::fan_out_items(items, [](int i) {
      if (i == 2) throw IoError::field_count_mismatch(2, 7, 3);
      if (i == 3) QV_PANIC("later worker");
      return i;
    });
    FAIL() << "expected the worker's error";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "CSV error: expected 2 fields in line 7, saw 3");
  }
  try {
    csv_fast::fan_out_items(items, [](int i) {
      if (i == 1) QV_PANIC("worker broke");
      return i;
    });
    FAIL() << "expected the worker's panic";
  } catch (const qv::Panic& e) {
    EXPECT_STREQ(e.what(), "worker broke");
  }
  EXPECT_EQ(csv_fast::fan_out_items(items, [](int i) { return i * 2; }), (std::vector<int>{0, 2, 4, 6}));
}

}  // namespace csv_parallel_reader_test_local
}  // namespace
}  // namespace qv::io
