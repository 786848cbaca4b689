#include "io/csv_parse_cache.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace qv::io {

namespace {
namespace csv_parse_cache_local {

constexpr std::size_t kMaxEntries = 2;

struct Entry {
  std::shared_ptr<const std::string> key;
  std::uint8_t path;
  std::shared_ptr<const frame::DataFrame> value;
};

// Most recently used first. Values are immutable once stored, so a reference taken
// under the lock stays valid while it is copied outside it.
struct Cache {
  std::mutex mutex;
  std::deque<Entry> entries;
};

Cache& cache() {
  // Never destroyed: readers on other threads may still use it during exit.
  static Cache* const instance = new Cache();
  return *instance;
}

bool matches(const Entry& e, std::uint8_t path, std::string_view input) {
  return e.path == path && e.key->size() == input.size() && std::string_view(*e.key) == input;
}

}  // namespace csv_parse_cache_local
}  // namespace

std::optional<frame::DataFrame> csv_parse_cache_get(std::uint8_t path, std::string_view input) {
  using namespace csv_parse_cache_local;
  if (input.size() > kCsvCacheMaxBytes) return std::nullopt;
  Cache& c = cache();
  std::shared_ptr<const frame::DataFrame> value;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
      if (!matches(*it, path, input)) continue;
      value = it->value;
      if (it != c.entries.begin()) {
        Entry hit = std::move(*it);
        c.entries.erase(it);
        c.entries.push_front(std::move(hit));
      }
      break;
    }
  }
  if (!value) return std::nullopt;
  return frame::frame_clone(*value);
}

void csv_parse_cache_put(std::uint8_t path, std::string_view input, const frame::DataFrame& result) {
  using namespace csv_parse_cache_local;
  if (input.size() > kCsvCacheMaxBytes) return;
  Entry fresh{std::make_shared<const std::string>(input), path,
              std::make_shared<const frame::DataFrame>(frame::frame_clone(result))};
  Cache& c = cache();
  // Entries leave the queue under the lock but are freed after it, so a large frame's
  // release does not hold up other readers.
  std::deque<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
      if (matches(*it, path, input)) {
        dropped.push_back(std::move(*it));
        c.entries.erase(it);
        break;
      }
    }
    c.entries.push_front(std::move(fresh));
    while (c.entries.size() > kMaxEntries) {
      dropped.push_back(std::move(c.entries.back()));
      c.entries.pop_back();
    }
  }
}

}  // namespace qv::io
