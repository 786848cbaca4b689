// Result vectors of the kernels and their column callers.
//
// A large std::vector is zero-filled by one thread on construction, one 4 KiB page
// fault at a time; asking for transparent huge pages before the fill makes that a few
// large faults. Only a hint: the contents are the same either way.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::dot {

// n zero elements.
std::vector<double> zeroed_f64_vector(std::uint64_t n);
std::vector<std::int64_t> zeroed_i64_vector(std::uint64_t n);
std::vector<char> zeroed_char_vector(std::uint64_t n);

}  // namespace qv::dot
