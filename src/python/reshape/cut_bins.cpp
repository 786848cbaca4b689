#include "python/reshape/cut_bins.h"

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

std::vector<types::Scalar> cut_bin_edges(std::int64_t n, bool right, double min, double max) {
  QV_CHECK(n > 0, "bin count is positive");
  double lo = min;
  double hi = max;
  const bool widened = lo == hi;
  if (widened) {
    lo = lo == 0.0 ? lo - 0.001 : lo - 0.001 * std::fabs(lo);
    hi = hi == 0.0 ? hi + 0.001 : hi + 0.001 * std::fabs(hi);
  }
  const double step = (hi - lo) / static_cast<double>(n);
  std::vector<double> edges(static_cast<std::size_t>(n) + 1);
  for (std::int64_t i = 0; i <= n; ++i) edges[static_cast<std::size_t>(i)] = lo + static_cast<double>(i) * step;
  edges.back() = hi;
  if (!widened) {
    const double adj = (hi - lo) * 0.001;
    if (right) {
      edges.front() -= adj;
    } else {
      edges.back() = hi + adj;
    }
  }
  std::vector<types::Scalar> out;
  out.reserve(edges.size());
  for (double e : edges) out.emplace_back(types::Scalar::float64(e));
  return out;
}

std::string duplicate_bin_edges_message(const std::vector<std::string>& edge_texts) {
  return fmt::format(
      "Bin edges must be unique: Index([{}], dtype='float64').\nYou can drop duplicate edges by "
      "setting the 'duplicates' kwarg",
      fmt::join(edge_texts, ", "));
}

nb::python_error duplicate_bin_edges_error(const std::vector<std::string>& edge_texts) {
  PyErr_SetString(PyExc_ValueError, duplicate_bin_edges_message(edge_texts).c_str());
  return nb::python_error();
}

void raise_duplicate_bin_edges(const std::vector<std::string>& edge_texts) {
  throw duplicate_bin_edges_error(edge_texts);
}

}  // namespace qv::py
