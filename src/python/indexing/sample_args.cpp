#include "python/indexing/sample_args.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/select/series_reindex_select.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/scalar.h"

namespace qv::py {

namespace {
namespace sample_args_local {

std::optional<double> weight_of(const types::Scalar& s) {
  if (s.is_missing()) return std::nullopt;
  switch (s.tag()) {
    case types::ScalarTag::Bool: return s.as_bool() ? 1.0 : 0.0;
    case types::ScalarTag::Int64: return static_cast<double>(s.as_int64());
    case types::ScalarTag::Float64: return s.as_f64();
    default: return std::nullopt;
  }
}

SampleWeights weights_of(std::span<const types::Scalar> values) {
  SampleWeights out;
  out.reserve(values.size());
  for (const types::Scalar& s : values) out.push_back(weight_of(s));
  return out;
}

// Blocks of eight added left to right, then the rest one by one: the order the totals of
// the other sampling paths use, so the same weights give the same probabilities.
double weight_total(std::span<const double> w) {
  double total = -0.0;
  std::size_t i = 0;
  for (; i + 8 <= w.size(); i += 8) {
    double block = w[i];
    for (std::size_t k = 1; k < 8; ++k) block += w[i + k];
    total += block;
  }
  for (; i < w.size(); ++i) total += w[i];
  return total;
}

nb::object probabilities(nb::handle numpy, std::uint64_t items, const SampleWeights& weights) {
  if (weights.size() != items) raise_value_error("Weights and axis to be sampled must be of same length");
  for (const auto& w : weights) {
    if (w && std::isinf(*w)) raise_value_error("weight vector may not include `inf` values");
  }
  for (const auto& w : weights) {
    if (w && *w < 0.0) raise_value_error("weight vector many not include negative values");
  }
  std::vector<double> plain;
  plain.reserve(weights.size());
  for (const auto& w : weights) plain.push_back(w && !std::isnan(*w) ? *w : 0.0);
  const double total = weight_total(plain);
  if (total == 0.0) raise_value_error("Invalid weights: weights sum to zero");
  nb::list p;
  for (double w : plain) p.append(nb::float_(w / total));
  return numpy.attr("array")(p);
}

nb::object generator_of(nb::handle random, nb::handle random_state) {
  if (!random_state.is_valid() || random_state.is_none()) return nb::borrow(random);
  if (nb::hasattr(random_state, "choice")) return nb::borrow(random_state);
  return random.attr("RandomState")(random_state);
}

std::int64_t position_of(nb::handle item) {
  const long long v = PyLong_AsLongLong(item.ptr());
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  return static_cast<std::int64_t>(v);
}

}  // namespace sample_args_local
}  // namespace

SampleWeights sample_weights(nb::handle weights, const index::Index& axis, const frame::DataFrame* frame) {
  using namespace sample_args_local;
  if (PyUnicode_Check(weights.ptr())) {
    const char* name = PyUnicode_AsUTF8(weights.ptr());
    if (!name) throw nb::python_error();
    const columnar::Column* column = frame ? frame::frame_column(*frame, name) : nullptr;
    if (!column) raise_key_error("String passed to weights not a valid column");
    return weights_of(columnar::column_values(*column));
  }
  if (auto* series = downcast<PySeries>(weights)) {
    auto ref = borrow_shared(*series, nb::borrow(weights));
    const auto labels = index::index_values_slice(axis);
    frame::Series aligned = with_engine_errors([&] {
      return frame::series_reindex_labels(ref->value, std::vector<types::IndexLabel>(labels.begin(), labels.end()));
    });
    return weights_of(columnar::column_values(aligned.values));
  }
  SampleWeights out;
  for (nb::handle item : weights) out.push_back(weight_of(py_to_engine_scalar(item)));
  return out;
}

std::uint64_t sample_size_of_frac(double frac, std::uint64_t items) {
  const double x = frac * static_cast<double>(items);
  if (std::isnan(x) || x <= 0.0) return 0;
  double r = std::floor(x);
  const double rest = x - r;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  // 2^64 is the first double past the range.
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::vector<std::int64_t> sample_positions(std::uint64_t items, std::optional<std::int64_t> n,
                                           std::optional<double> frac, bool replace,
                                           const std::optional<SampleWeights>& weights, nb::handle random_state) {
  using namespace sample_args_local;
  if (n && frac) raise_value_error("Please enter a value for `frac` OR `n`, not both");
  if (n && *n < 0) raise_value_error("A negative number of rows requested. Please provide `n` >= 0.");
  std::uint64_t size = 1;
  if (frac) {
    if (*frac > 1.0 && !replace) {
      raise_value_error("Replace has to be set to `True` when upsampling the population `frac` > 1.");
    }
    if (*frac < 0.0) raise_value_error("A negative number of rows requested. Please provide `frac` >= 0.");
    size = sample_size_of_frac(*frac, items);
  } else if (n) {
    size = static_cast<std::uint64_t>(*n);
  }
  nb::module_ numpy = nb::module_::import_("numpy");
  nb::object p = weights ? probabilities(numpy, items, *weights) : nb::none();
  nb::object random = numpy.attr("random");
  nb::object generator = generator_of(random, random_state);
  nb::object drawn = generator.attr("choice")(nb::int_(items), nb::arg("size") = nb::int_(size),
                                              nb::arg("replace") = nb::bool_(replace), nb::arg("p") = p);
  nb::object list = drawn.attr("tolist")();
  std::vector<std::int64_t> out;
  for (nb::handle item : list) out.push_back(position_of(item));
  return out;
}

}  // namespace qv::py
