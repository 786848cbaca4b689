// OnceCell<T>: a lazily computed value, computed once and kept.
//
// Thread-safe: the first reader computes while later readers wait; if the computation
// throws, the cell stays empty and a later reader retries (std::call_once can hang in
// that case). Copying a cell copies a computed value, or gives an empty cell.
//
// An initialiser must not read its own cell, neither itself nor through the workers it
// starts: they would wait for a computation that waits for them. The fan-out helpers
// hand each worker the chain of cells its starting thread is initialising, so such a
// read is the panic kOnceCellReentered instead of a deadlock.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "types/error.h"

namespace qv {

inline constexpr const char* kOnceCellReentered = "once-cell read while its own initialiser runs";

namespace once_cell_detail {
// One cell being initialised, and the frame of the initialisation around it (on this
// thread or on the thread that started this worker).
struct InitFrame {
  const void* cell;
  const InitFrame* outer;
};
inline thread_local const InitFrame* t_init_chain = nullptr;
}  // namespace once_cell_detail

// The cells being initialised by this thread and the threads that started it.
inline const once_cell_detail::InitFrame* once_cell_init_chain() { return once_cell_detail::t_init_chain; }

// Installs a starter's chain on a worker thread for the worker's lifetime; the starter
// stays inside those initialisers until it has joined the worker.
class OnceCellInitScope {
 public:
  explicit OnceCellInitScope(const once_cell_detail::InitFrame* chain) : saved_(once_cell_detail::t_init_chain) {
    once_cell_detail::t_init_chain = chain;
  }
  OnceCellInitScope(const OnceCellInitScope&) = delete;
  OnceCellInitScope& operator=(const OnceCellInitScope&) = delete;
  ~OnceCellInitScope() { once_cell_detail::t_init_chain = saved_; }

 private:
  const once_cell_detail::InitFrame* saved_;
};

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
    for (const auto* f = once_cell_detail::t_init_chain; f != nullptr; f = f->outer)
      if (f->cell == this) QV_PANIC(kOnceCellReentered);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      const once_cell_detail::InitFrame frame{this, once_cell_detail::t_init_chain};
      OnceCellInitScope scope(&frame);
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
