#include "columnar/parallel/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "columnar/storage/test_hooks.h"

namespace qv::columnar {

namespace {

std::atomic<std::uint64_t> g_count_override{0};

std::uint64_t processor_count() {
  // A function-local static: concurrent first callers wait for the one that reads it.
  static const std::uint64_t count = init_worker_count();
  return count;
}

std::string_view trim_ascii(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

template <class T>
std::optional<T> parse_number(std::string_view s) {
  T value{};
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

std::uint64_t whole_cpus(std::uint64_t quota, std::uint64_t period) {
  return std::max<std::uint64_t>(1, quota / period + (quota % period != 0));
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool has_token(std::string_view list, std::string_view token) {
  for (auto part : split(list, ',')) {
    if (part == token) return true;
  }
  return false;
}

// mountinfo escapes blanks and backslashes in paths as \ooo.
std::string unescape_octal(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const auto digits = s.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

struct CgroupMount {
  std::string root;
  std::string point;
  std::string fstype;
  std::string super_options;
};

std::vector<CgroupMount> cgroup_mounts(std::string_view mountinfo) {
  std::vector<CgroupMount> mounts;
  for (auto line : split(mountinfo, '\n')) {
    const auto fields = split(line, ' ');
    if (fields.size() < 10) continue;
    // Optional fields end at a lone "-"; then fstype, source, super options.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size()) continue;
    const auto fstype = fields[dash + 1];
    if (fstype != "cgroup" && fstype != "cgroup2") continue;
    mounts.push_back({unescape_octal(fields[3]), unescape_octal(fields[4]), std::string(fstype),
                      std::string(fields[dash + 3])});
  }
  return mounts;
}

// The directory of `cgroup_path` under `mount`, or none when the mount does not show it.
std::optional<std::string> cgroup_dir(const CgroupMount& mount, std::string_view cgroup_path) {
  std::string_view rel = cgroup_path;
  if (mount.root != "/") {
    if (rel.substr(0, mount.root.size()) != mount.root) return std::nullopt;
    rel.remove_prefix(mount.root.size());
    if (!rel.empty() && rel.front() != '/') return std::nullopt;
  }
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  return mount.point + std::string(rel);
}

// Smallest limit on the way from `dir` up to the mount point: a parent's quota binds too.
template <class ReadLimit>
std::optional<std::uint64_t> smallest_limit_upwards(std::string dir, const std::string& top,
                                                     ReadLimit read_limit) {
  std::optional<std::uint64_t> best;
  for (;;) {
    if (const auto limit = read_limit(dir)) best = best ? std::min(*best, *limit) : *limit;
    if (dir.size() <= top.size()) return best;
    const auto slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash < top.size()) {
      dir = top;
    } else {
      dir.resize(slash);
    }
  }
}

std::optional<std::uint64_t> cgroup_cpu_quota() {
  const auto self = read_file("/proc/self/cgroup");
  const auto mountinfo = read_file("/proc/self/mountinfo");
  if (!self || !mountinfo) return std::nullopt;
  const auto mounts = cgroup_mounts(*mountinfo);
  std::optional<std::uint64_t> best;
  const auto take = [&best](std::optional<std::uint64_t> limit) {
    if (limit) best = best ? std::min(*best, *limit) : *limit;
  };
  for (auto line : split(*self, '\n')) {
    const auto first = line.find(':');
    if (first == std::string_view::npos) continue;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const auto hierarchy = line.substr(0, first);
    const auto controllers = line.substr(first + 1, second - first - 1);
    const auto path = line.substr(second + 1);
    const bool v2 = hierarchy == "0" && controllers.empty();
    if (!v2 && !has_token(controllers, "cpu")) continue;
    for (const auto& mount : mounts) {
      if (v2 ? mount.fstype != "cgroup2" : (mount.fstype != "cgroup" || !has_token(mount.super_options, "cpu"))) {
        continue;
      }
      const auto dir = cgroup_dir(mount, path);
      if (!dir) continue;
      if (v2) {
        take(smallest_limit_upwards(*dir, mount.point, [](const std::string& d) -> std::optional<std::uint64_t> {
          const auto text = read_file(d + "/cpu.max");
          return text ? cpu_max_limit(*text) : std::nullopt;
        }));
      } else {
        take(smallest_limit_upwards(*dir, mount.point, [](const std::string& d) -> std::optional<std::uint64_t> {
          const auto quota = read_file(d + "/cpu.cfs_quota_us");
          const auto period = read_file(d + "/cpu.cfs_period_us");
          return quota && period ? cfs_quota_limit(*quota, *period) : std::nullopt;
        }));
      }
    }
  }
  return best;
}

std::uint64_t affinity_count() {
  // Grow the mask until the kernel accepts its size (machines with > 1024 CPUs).
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    const int err = errno;
    const std::uint64_t count = rc == 0 ? static_cast<std::uint64_t>(CPU_COUNT_S(size, set)) : 0;
    CPU_FREE(set);
    if (rc == 0) return count;
    if (err != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

std::uint64_t worker_pool_size() {
  if (serial_mode_active()) return 1;
  if (const auto forced = g_count_override.load(std::memory_order_relaxed)) return forced;
  return processor_count();
}

std::uint64_t init_worker_count() {
  std::uint64_t count = affinity_count();
  if (count == 0) return 1;
  std::optional<std::uint64_t> quota;
  try {
    quota = cgroup_cpu_quota();
  } catch (...) {
    // Unreadable control-group files leave the affinity count.
  }
  if (quota) count = std::min(count, *quota);
  return std::max<std::uint64_t>(count, 1);
}

std::optional<std::uint64_t> cpu_max_limit(std::string_view cpu_max) {
  const auto fields = split(trim_ascii(cpu_max), ' ');
  if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
  const auto quota = parse_number<std::uint64_t>(fields[0]);
  const auto period = parse_number<std::uint64_t>(fields[1]);
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  return whole_cpus(*quota, *period);
}

std::optional<std::uint64_t> cfs_quota_limit(std::string_view quota, std::string_view period) {
  const auto q = parse_number<std::int64_t>(trim_ascii(quota));
  const auto p = parse_number<std::uint64_t>(trim_ascii(period));
  if (!q || !p || *q <= 0 || *p == 0) return std::nullopt;
  return whole_cpus(static_cast<std::uint64_t>(*q), *p);
}

namespace test_hooks {
void set_worker_count(std::uint64_t count) { g_count_override.store(count, std::memory_order_relaxed); }
}  // namespace test_hooks

}  // namespace qv::columnar
