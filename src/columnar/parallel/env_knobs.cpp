#include "columnar/parallel/env_knobs.h"

#include <cstdlib>
#include <limits>

#include "columnar/parallel/worker_pool.h"

namespace qv::columnar {

namespace {

constexpr std::uint64_t kDefaultElementwiseMaxWorkers = 8;
constexpr std::uint64_t kDefaultElementwiseParMin = 200000;
constexpr std::uint64_t kDefaultDotMaxWorkers = 0;
constexpr u128 kDefaultDotWorkPerWorker = 2000000;

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    const std::uint32_t min_cp = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Decodes the code point at `p` of an already validated text.
std::uint32_t decode_at(const unsigned char* p, std::size_t len) {
  if (len == 1) return p[0];
  std::uint32_t cp = p[0] & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  return cp;
}

std::size_t lead_len(unsigned char c) {
  return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
}

// The Unicode White_Space property.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end) {
    const std::size_t len = lead_len(p[begin]);
    if (!is_white_space(decode_at(p + begin, len))) break;
    begin += len;
  }
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (p[start] & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(p + start, end - start))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

template <class T>
T parse_unsigned(std::optional<std::string_view> raw, T fallback) {
  if (!raw) return fallback;
  std::string_view s = trim_unicode(*raw);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Empty, a lone sign, or nothing but digits left to check.
  if (s.empty()) return fallback;
  T value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return fallback;
    if (__builtin_mul_overflow(value, T{10}, &value) || __builtin_add_overflow(value, T(c - '0'), &value)) {
      return fallback;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string_view> read_env_utf8(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!valid_utf8(text)) return std::nullopt;
  return text;
}

std::uint64_t parse_env_u64(std::optional<std::string_view> raw, std::uint64_t fallback) {
  return parse_unsigned<std::uint64_t>(raw, fallback);
}

u128 parse_env_u128(std::optional<std::string_view> raw, u128 fallback) { return parse_unsigned<u128>(raw, fallback); }

bool parse_env_flag(std::optional<std::string_view> raw) { return raw && !raw->empty() && *raw != "0"; }

const ElementwiseKnobs& elementwise_env_knobs() {
  // Both variables are read in one run, max_workers first.
  static const ElementwiseKnobs knobs = [] {
    ElementwiseKnobs k{};
    k.max_workers = parse_env_u64(read_env_utf8("QV_ELEMENTWISE_MAX_WORKERS"), kDefaultElementwiseMaxWorkers);
    k.par_min = parse_env_u64(read_env_utf8("QV_ELEMENTWISE_PAR_MIN"), kDefaultElementwiseParMin);
    return k;
  }();
  return knobs;
}

bool read_write_once_env() {
  static const bool on = parse_env_flag(read_env_utf8("QV_ELEMENTWISE_WRITE_ONCE"));
  return on;
}

bool read_dot_serial_env() {
  static const bool on = parse_env_flag(read_env_utf8("QV_DOT_SERIAL"));
  return on;
}

std::uint64_t read_dot_max_workers_env() {
  static const std::uint64_t cap = parse_env_u64(read_env_utf8("QV_DOT_MAX_WORKERS"), kDefaultDotMaxWorkers);
  return cap;
}

u128 read_dot_work_per_worker_env() {
  static const u128 work = parse_env_u128(read_env_utf8("QV_DOT_WORK_PER_WORKER"), kDefaultDotWorkPerWorker);
  return work;
}

u128 read_dot_pool_work_per_chunk_env() {
  static const u128 work = parse_env_u128(read_env_utf8("QV_DOT_POOL_WORK_PER_CHUNK"), 200'000);
  return work;
}

std::uint64_t elementwise_workers(std::uint64_t n) {
  const auto& knobs = elementwise_env_knobs();
  if (n < knobs.par_min) return 1;
  const std::uint64_t workers = cap_workers(knobs.max_workers, worker_pool_size());
  return workers >= 2 ? workers : 1;
}

std::uint64_t work_limited_workers(u128 total_work, u128 per_worker) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (per_worker == 0) return kMax;
  const u128 quotient = total_work / per_worker;
  if (quotient > kMax) return kMax;
  return quotient == 0 ? 1 : static_cast<std::uint64_t>(quotient);
}

}  // namespace qv::columnar
