#include "dot_kernel/output_buffer.h"

#include <sys/mman.h>

namespace qv::dot {

namespace {

// From two huge pages on; smaller buffers come from the heap anyway.
constexpr std::uint64_t kHugePageMinBytes = std::uint64_t{4} << 20;
constexpr std::uintptr_t kPage = 4096;

template <class T>
std::vector<T> zeroed(std::uint64_t n) {
  std::vector<T> v;
  if (n * sizeof(T) < kHugePageMinBytes) {
    v.resize(n);
    return v;
  }
  v.reserve(n);
  // The allocation is untouched until resize fills it.
  advise_huge_pages(v.data(), n * sizeof(T));
  v.resize(n);
  return v;
}

}  // namespace

void advise_huge_pages(const void* p, std::size_t bytes) {
  if (bytes < kHugePageMinBytes) return;
  // Whole pages only: the advice covers no byte outside the buffer.
  const auto first = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::vector<double> zeroed_f64_vector(std::uint64_t n) { return zeroed<double>(n); }
std::vector<std::int64_t> zeroed_i64_vector(std::uint64_t n) { return zeroed<std::int64_t>(n); }
std::vector<char> zeroed_char_vector(std::uint64_t n) { return zeroed<char>(n); }

}  // namespace qv::dot
