// OnceCell<T>: a lazily computed value, computed once and kept.
//
// Thread-safe: the first reader computes while later readers wait; if the computation
// throws, the cell stays empty and a later reader retries (std::call_once can hang in
// that case). Copying a cell copies a computed value, or gives an empty cell.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace qv {

template <class T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell& other) {
    if (const T* v = other.get()) set_unlocked(*v);
  }
  OnceCell& operator=(const OnceCell& other) {
    if (this != &other) {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.store(false, std::memory_order_relaxed);
      value_.reset();
      if (const T* v = other.get()) set_unlocked(*v);
    }
    return *this;
  }

  // The value when computed, else null; never blocks.
  const T* get() const {
    return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr;
  }

  template <class F>
  const T& get_or_init(F&& init) const {
    if (const T* v = get()) return *v;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      value_.emplace(std::forward<F>(init)());  // a throw leaves the cell empty
      ready_.store(true, std::memory_order_release);
    }
    return *value_;
  }

  // Sets the value if the cell is empty; returns whether this call set it.
  bool set(T value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return false;
    set_unlocked(std::move(value));
    return true;
  }

 private:
  void set_unlocked(T value) const {
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
  }

  mutable std::mutex mutex_;
  mutable std::atomic<bool> ready_{false};
  mutable std::optional<T> value_;
};

}  // namespace qv
