#include <atomic>
#include <variant>

#include "types/error.h"
#include "types/scalar.h"

namespace qv::types {

struct ObjectValue::Block {
  std::variant<std::vector<Scalar>, std::string, std::unique_ptr<HostObject>> payload;
};

ObjectValue ObjectValue::list(std::vector<Scalar> items) {
  auto block = std::make_shared<Block>();
  block->payload.emplace<0>(std::move(items));
  return ObjectValue(std::move(block));
}

ObjectValue ObjectValue::bytes(std::string bytes) {
  auto block = std::make_shared<Block>();
  block->payload.emplace<1>(std::move(bytes));
  return ObjectValue(std::move(block));
}

ObjectValue wrap_host_object(std::unique_ptr<HostObject> cell) {
  QV_CHECK(cell != nullptr, "host cell is present");
  auto block = std::make_shared<ObjectValue::Block>();
  block->payload.emplace<2>(std::move(cell));
  return ObjectValue(std::move(block));
}

ObjectValue::Kind ObjectValue::kind() const { return static_cast<Kind>(block_->payload.index()); }

const std::vector<Scalar>& ObjectValue::list_items() const {
  const auto* items = std::get_if<0>(&block_->payload);
  QV_CHECK(items != nullptr, "object payload is a list");
  return *items;
}

const std::string& ObjectValue::bytes_value() const {
  const auto* bytes = std::get_if<1>(&block_->payload);
  QV_CHECK(bytes != nullptr, "object payload is bytes");
  return *bytes;
}

const HostObject& ObjectValue::host() const {
  const auto* host = std::get_if<2>(&block_->payload);
  QV_CHECK(host != nullptr, "object payload is a host cell");
  return **host;
}

namespace {
std::atomic<bool> g_host_flag{false};
std::atomic<std::int64_t> g_live_host_cells{0};
}  // namespace

HostObject::HostObject() { g_live_host_cells.fetch_add(1, std::memory_order_relaxed); }
HostObject::~HostObject() { g_live_host_cells.fetch_sub(1, std::memory_order_relaxed); }

void set_host_flag() { g_host_flag.store(true, std::memory_order_relaxed); }
bool host_flag_set() { return g_host_flag.load(std::memory_order_relaxed); }
std::int64_t live_host_cells() { return g_live_host_cells.load(std::memory_order_relaxed); }
bool serial_mode_active() { return host_flag_set() && live_host_cells() > 0; }

}  // namespace qv::types
