// Per-object borrow flag: shared readers or one writer, refused at once, never waited for.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv::py {

class BorrowFlag {
 public:
  static constexpr std::uintptr_t kExclusive = ~std::uintptr_t{0};

  BorrowFlag() = default;
  // A moved or copied value starts unborrowed: the flag belongs to the object, not the value.
  BorrowFlag(const BorrowFlag&) noexcept {}
  BorrowFlag& operator=(const BorrowFlag&) noexcept { return *this; }

  bool try_shared() noexcept {
    std::uintptr_t cur = word_.load(std::memory_order_acquire);
    while (true) {
      if (cur >= kExclusive - 1) return false;  // exclusive, or the shared count is full
      if (word_.compare_exchange_weak(cur, cur + 1, std::memory_order_acq_rel)) return true;
    }
  }
  void release_shared() noexcept { word_.fetch_sub(1, std::memory_order_acq_rel); }
  bool try_exclusive() noexcept {
    std::uintptr_t expected = 0;
    return word_.compare_exchange_strong(expected, kExclusive, std::memory_order_acq_rel);
  }
  void release_exclusive() noexcept { word_.store(0, std::memory_order_release); }
  std::uintptr_t raw() const noexcept { return word_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uintptr_t> word_{0};
};

// Every class value derives from this once; an extending class shares its base's flag.
struct Borrowable {
  mutable BorrowFlag borrow_flag;
};

}  // namespace qv::py
