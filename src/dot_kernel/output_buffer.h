// Result vectors of the kernels and their column callers.
//
// A large std::vector is zero-filled by one thread on construction, one 4 KiB page
// fault at a time; asking for transparent huge pages before the fill makes that a few
// large faults. Only a hint: the contents are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace qv::dot {

// n zero elements.
std::vector<double> zeroed_f64_vector(std::uint64_t n);
std::vector<std::int64_t> zeroed_i64_vector(std::uint64_t n);
std::vector<char> zeroed_char_vector(std::uint64_t n);

// Asks for transparent huge pages over the whole pages of [p, p + bytes), from two huge
// pages on; only a hint.
void advise_huge_pages(const void* p, std::size_t bytes);

namespace output_buffer_detail {

// Reads f(*p) as it walks: a vector built from a pair of these computes each value as it
// constructs it.
template <class S, class F>
struct Mapped {
  using iterator_category = std::random_access_iterator_tag;
  using value_type = decltype(std::declval<const F&>()(std::declval<const S&>()));
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type*;
  using reference = value_type;

  const S* p;
  const F* f;

  value_type operator*() const { return (*f)(*p); }
  Mapped& operator++() {
    ++p;
    return *this;
  }
  Mapped operator++(int) {
    Mapped old = *this;
    ++p;
    return old;
  }
  Mapped& operator--() {
    --p;
    return *this;
  }
  Mapped& operator+=(difference_type k) {
    p += k;
    return *this;
  }
  difference_type operator-(const Mapped& o) const { return p - o.p; }
  bool operator==(const Mapped& o) const { return p == o.p; }
};

}  // namespace output_buffer_detail

// f of every element of `in`, written once into a new vector: a result that is zero-filled
// first costs a second pass over memory, which is most of an elementwise operation's time.
template <class T, class S, class F>
std::vector<T> mapped_vector(std::span<const S> in, F f) {
  using It = output_buffer_detail::Mapped<S, F>;
  std::vector<T> out;
  out.reserve(in.size());
  advise_huge_pages(out.data(), in.size() * sizeof(T));
  out.insert(out.end(), It{in.data(), &f}, It{in.data() + in.size(), &f});
  return out;
}

}  // namespace qv::dot
