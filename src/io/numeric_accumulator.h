// One column's numbers within one chunk of a fast reader: integers until the first float
// arrives, floats after (the integers converted as their decimal texts would read).
#pragma once

#include <cstdint>
#include <vector>

namespace qv::io {

struct NumericAccumulator {
  bool is_float = false;  // tag 0 integers, 1 floats
  std::vector<std::int64_t> ints;
  std::vector<double> floats;

  static NumericAccumulator with_capacity(std::size_t hint);
  std::size_t size() const { return is_float ? floats.size() : ints.size(); }
  void push_int(std::int64_t v);
  void push_float(double v);  // turns an integer list into floats first
};

}  // namespace qv::io
