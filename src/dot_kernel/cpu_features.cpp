#include "dot_kernel/cpu_features.h"

#include <atomic>

namespace qv::dot {

namespace {
std::atomic<bool> g_force_portable{false};
}  // namespace

bool cpu_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

bool avx2_enabled() { return cpu_has_avx2() && !g_force_portable.load(std::memory_order_relaxed); }

namespace test_hooks {
void force_portable(bool on) { g_force_portable.store(on, std::memory_order_relaxed); }
}  // namespace test_hooks

}  // namespace qv::dot
