// Casts to Utf8 from typed buffers: integers, bools, floats (in parallel for large
// columns), durations and date-times. Each writes one contiguous byte buffer with
// offsets, pre-sized per row and grown as needed.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/cast/cast_paths.h"
#include "columnar/storage/column_build.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/output_buffer.h"
#include "types/calendar.h"
#include "types/float_text.h"
#include "types/time_text.h"

namespace qv::columnar::cast_paths {

namespace {

using types::DatetimeTextLevel;
using types::kNaT;
using types::Scalar;
using types::ScalarTag;

constexpr std::string_view kFloatTextWorkers = "float text cast worker panicked";

// Starting bytes per row; the buffer grows past them when needed.
constexpr std::uint64_t kIntBytes = 4;
constexpr std::uint64_t kBoolBytes = 5;
constexpr std::uint64_t kFloatBytes = 6;
constexpr std::uint64_t kDurationBytes = 12;
constexpr std::uint64_t kDatetimeBytes = 20;
// "-1.2345678901234567e-308": no format_float text is longer.
constexpr std::uint64_t kLongestFloatText = 24;

class TextBuilder {
 public:
  TextBuilder(std::uint64_t rows, std::uint64_t bytes_per_row) {
    bytes_.reserve(rows * bytes_per_row);
    offsets_.reserve(rows + 1);
    offsets_.push_back(0);
  }
  void push(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    offsets_.push_back(bytes_.size());
  }
  Column finish() && { return column_from_engine_utf8(std::move(bytes_), std::move(offsets_)); }

 private:
  std::vector<char> bytes_;
  std::vector<std::uint64_t> offsets_;
};

// Appends each value's format_float text to `bytes` and its end offset to `ends`.
void append_float_texts(std::span<const double> values, std::string& bytes, std::vector<std::uint64_t>& ends) {
  for (const double x : values) {
    types::format_float_into(bytes, x);
    ends.push_back(bytes.size());
  }
}

struct TextChunk {
  std::string bytes;
  std::vector<std::uint64_t> ends;
};

// One worker per chunk, each with its own buffer. The result is sized from the chunk
// sizes; then each worker copies its chunk to its place and writes its rows' offsets
// shifted by the bytes before it, so the result equals the serial one and no thread
// copies the whole text alone.
Column parallel_float_texts(std::span<const double> values, std::uint64_t workers) {
  const std::uint64_t n = values.size();
  const std::uint64_t chunk_len = ceil_div(n, workers);
  const std::uint64_t chunk_count = ceil_div(n, chunk_len);
  FanOutScope<TextChunk> scope(chunk_count, WorkerErrors::AsPanics);
  for (std::uint64_t start = 0; start < n; start += chunk_len) {
    const auto chunk_values = values.subspan(start, std::min(chunk_len, n - start));
    scope.start([chunk_values] {
      TextChunk chunk;
      // Sized for the longest texts, so the chunk is never reallocated; capacity
      // that is not written to costs no memory.
      chunk.bytes.reserve(chunk_values.size() * kLongestFloatText);
      chunk.ends.reserve(chunk_values.size());
      append_float_texts(chunk_values, chunk.bytes, chunk.ends);
      return chunk;
    });
  }
  // The offsets' pages are faulted in here while the workers format.
  std::vector<std::uint64_t> offsets(n + 1);
  std::vector<TextChunk> chunks = join_workers_in_order(scope, kFloatTextWorkers);

  std::vector<std::uint64_t> byte_starts(chunks.size() + 1, 0);
  for (std::size_t k = 0; k < chunks.size(); ++k) byte_starts[k + 1] = byte_starts[k] + chunks[k].bytes.size();
  std::vector<char> bytes = dot::zeroed_char_vector(byte_starts.back());
  FanOutScope<Done> copies(chunks.size(), WorkerErrors::AsPanics);
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    copies.start([&, k] {
      TextChunk& c = chunks[k];
      const std::uint64_t shift = byte_starts[k];
      std::memcpy(bytes.data() + shift, c.bytes.data(), c.bytes.size());
      std::uint64_t* out = offsets.data() + 1 + k * chunk_len;
      for (std::size_t i = 0; i < c.ends.size(); ++i) out[i] = c.ends[i] + shift;
      c = TextChunk{};  // released by the worker that used it
      return Done{};
    });
  }
  join_workers_in_order(copies, kFloatTextWorkers);
  return column_from_engine_utf8(std::move(bytes), std::move(offsets));
}

// Typed nanoseconds of a column, or the values' payloads with NaT for anything that is
// not of `tag`.
template <class TypedView>
std::vector<std::int64_t> nanos_or_nat(const Column& column, ScalarTag tag, const TypedView& typed) {
  if (auto slice = typed(column)) return std::vector<std::int64_t>(slice->begin(), slice->end());
  const auto values = column_values(column);
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (!v.is(tag))
      out.push_back(kNaT);
    else
      out.push_back(tag == ScalarTag::Timedelta64 ? v.as_timedelta_ns() : v.as_datetime_ns());
  }
  return out;
}

DatetimeTextLevel datetime_level(std::int64_t ns) {
  if (ns == kNaT || ns % types::kNanosPerDay == 0) return DatetimeTextLevel::Date;
  if (ns % 1'000'000'000 == 0) return DatetimeTextLevel::Seconds;
  if (ns % 1'000'000 == 0) return DatetimeTextLevel::Millis;
  if (ns % 1'000 == 0) return DatetimeTextLevel::Micros;
  return DatetimeTextLevel::Nanos;
}

// The value rounded to float32, written as its shortest float32 text and read back as
// a float64: 0.10000000149011612 becomes 0.1.
double through_float32_text(double x) {
  const float f = static_cast<float>(x);
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, f);
  if (written.ec != std::errc()) return x;
  double out = 0.0;
  const auto read = std::from_chars(buf, written.ptr, out);
  if (read.ec != std::errc() || read.ptr != written.ptr) return x;
  return out;
}

}  // namespace

Column utf8_from_i64(std::span<const std::int64_t> values) {
  TextBuilder out(values.size(), kIntBytes);
  for (const std::int64_t v : values) {
    const fmt::format_int digits(v);  // the smallest value prints correctly
    out.push(std::string_view(digits.data(), digits.size()));
  }
  return std::move(out).finish();
}

Column utf8_from_bool(std::span<const std::uint8_t> values) {
  TextBuilder out(values.size(), kBoolBytes);
  for (const std::uint8_t b : values) out.push(b ? "True" : "False");
  return std::move(out).finish();
}

Column utf8_from_f64(std::span<const double> values) {
  const std::uint64_t n = values.size();
  if (!serial_mode_active() && n >= kParallelTextMinRows) {
    const std::uint64_t pool = worker_pool_size();
    if (pool >= 2) return parallel_float_texts(values, std::min(pool, kParallelTextMaxWorkers));
  }
  std::string text;
  text.reserve(n * kFloatBytes);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(n + 1);
  offsets.push_back(0);
  append_float_texts(values, text, offsets);
  // One copy into a buffer of exactly the text's size.
  std::vector<char> bytes(text.begin(), text.end());
  text = std::string();
  return column_from_engine_utf8(std::move(bytes), std::move(offsets));
}

Column utf8_from_timedelta(const Column& column) {
  const std::vector<std::int64_t> nanos = nanos_or_nat(column, ScalarTag::Timedelta64, column_timedelta_i64_slice);
  // One form for the whole column: day counts only when every duration is whole days.
  const bool full = std::any_of(nanos.begin(), nanos.end(),
                                [](std::int64_t ns) { return ns != kNaT && ns % types::kNanosPerDay != 0; });
  TextBuilder out(nanos.size(), kDurationBytes);
  for (const std::int64_t ns : nanos) out.push(types::format_timedelta_days(ns, full));
  return std::move(out).finish();
}

Column utf8_from_naive_datetime(const Column& column) {
  const std::vector<std::int64_t> nanos = nanos_or_nat(column, ScalarTag::Datetime64, column_datetime_i64_slice);
  // Every row shares the finest precision any value needs.
  DatetimeTextLevel level = DatetimeTextLevel::Date;
  for (const std::int64_t ns : nanos) level = std::max(level, datetime_level(ns));
  TextBuilder out(nanos.size(), kDatetimeBytes);
  for (const std::int64_t ns : nanos) out.push(types::format_datetime_at_level(ns, level));
  return std::move(out).finish();
}

Column utf8_from_zoned_datetime(const Column& column, std::string_view zone) {
  const std::vector<std::int64_t> nanos = nanos_or_nat(column, ScalarTag::Datetime64, column_datetime_i64_slice);
  std::vector<Scalar> texts;
  texts.reserve(nanos.size());
  for (const std::int64_t ns : nanos)
    texts.push_back(Scalar::utf8(ns == kNaT ? std::string("NaT") : types::format_zoned_datetime_text(ns, zone)));
  return column_new(types::DType(types::DTypeKind::Utf8), std::move(texts));
}

Column utf8_from_float32_width(const Column& column) {
  if (auto slice = column_f64_slice(column)) {
    std::vector<double> rounded(slice->begin(), slice->end());
    for (double& x : rounded)
      if (std::isfinite(x)) x = through_float32_text(x);
    return utf8_from_f64(rounded);
  }
  const auto values = column_values(column);
  std::vector<Scalar> rounded;
  rounded.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Float64) && std::isfinite(v.as_f64()))
      rounded.push_back(Scalar::float64(through_float32_text(v.as_f64())));
    else
      rounded.push_back(v);
  }
  // The rebuilt column has no narrow width, so this cast does not come back here.
  return column_astype(column_new(types::DType(types::DTypeKind::Float64), std::move(rounded)),
                       types::DType(types::DTypeKind::Utf8));
}

}  // namespace qv::columnar::cast_paths
