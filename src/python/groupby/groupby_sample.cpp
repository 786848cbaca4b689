#include "python/groupby/groupby_sample.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_finish.h"

namespace qv::py {

namespace {
namespace groupby_sample_local {

std::uint64_t sample_size(std::uint64_t size, const SampleOptions& options) {
  if (options.n && options.frac) raise_value_error("Please enter a value for `frac` OR `n`, not both");
  if (options.n) {
    if (*options.n < 0) raise_value_error("A negative number of rows requested. Please provide `n` >= 0.");
    return static_cast<std::uint64_t>(*options.n);
  }
  if (options.frac) {
    const double frac = *options.frac;
    if (frac > 1.0 && !options.replace) {
      raise_value_error("Replace has to be set to `True` when upsampling the population `frac` > 1.");
    }
    if (frac < 0.0) raise_value_error("A negative number of rows requested. Please provide `frac` >= 0.");
    return sample_size_of_frac(frac, size);
  }
  return 1;
}

// The normalised weights as a numpy array. The total is added strictly in row order so
// that the same weights always give the same probabilities, hence the same draw.
nb::object probabilities(nb::handle numpy, std::uint64_t size, const SampleWeights& weights) {
  if (weights.size() != size) raise_value_error("Weights and axis to be sampled must be of same length");
  for (const auto& w : weights) {
    if (w && std::isinf(*w)) raise_value_error("weight vector may not include `inf` values");
  }
  for (const auto& w : weights) {
    if (w && *w < 0.0) raise_value_error("weight vector many not include negative values");
  }
  double total = -0.0;
  for (const auto& w : weights) total += (w && !std::isnan(*w)) ? *w : 0.0;
  if (total == 0.0) raise_value_error("Invalid weights: weights sum to zero");
  nb::list p;
  for (const auto& w : weights) p.append(nb::float_(((w && !std::isnan(*w)) ? *w : 0.0) / total));
  return numpy.attr("array")(p);
}

nb::object generator_of(nb::handle random, nb::handle random_state) {
  if (!random_state.is_valid() || random_state.is_none()) return nb::borrow(random);
  if (nb::hasattr(random_state, "choice")) return nb::borrow(random_state);
  return random.attr("RandomState")(random_state);
}

}  // namespace groupby_sample_local
}  // namespace

std::vector<std::uint64_t> sample_group_positions(std::uint64_t size, const SampleOptions& options,
                                                  const SampleWeights* weights, nb::handle numpy,
                                                  nb::handle generator) {
  using namespace groupby_sample_local;
  const std::uint64_t k = sample_size(size, options);
  nb::object p = weights ? probabilities(numpy, size, *weights) : nb::none();
  nb::object drawn = generator.attr("choice")(nb::int_(size), nb::arg("size") = nb::int_(k),
                                              nb::arg("replace") = nb::bool_(options.replace), nb::arg("p") = p);
  nb::object list = drawn.attr("tolist")();
  std::vector<std::uint64_t> out;
  for (nb::handle item : list) {
    const unsigned long long v = PyLong_AsUnsignedLongLong(item.ptr());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
    // A generator of the caller's own may draw anything: never index past the group.
    if (v >= size) raise_index_error(fmt::format("sample: position {} drawn from a group of {} rows", v, size));
    out.push_back(v);
  }
  return out;
}

std::vector<std::uint64_t> grouped_sample_rows(const std::vector<GroupEntry>& groups, std::uint64_t row_count,
                                               const SampleOptions& options, const SampleWeights* weights,
                                               nb::handle random_state) {
  using namespace groupby_sample_local;
  if (weights && weights->size() != row_count) {
    raise_value_error("Weights and axis to be sampled must be of same length");
  }
  nb::module_ numpy = nb::module_::import_("numpy");
  nb::object random = numpy.attr("random");
  // One generator for all groups: its state carries from one group to the next.
  nb::object generator = generator_of(random, random_state);
  std::vector<std::uint64_t> out;
  SampleWeights group_weights;
  for (const GroupEntry& group : groups) {
    if (weights) {
      group_weights.clear();
      for (std::uint64_t row : group.rows) group_weights.push_back((*weights)[row]);
    }
    const std::vector<std::uint64_t> drawn =
        sample_group_positions(group.rows.size(), options, weights ? &group_weights : nullptr, numpy, generator);
    for (std::uint64_t j : drawn) out.push_back(group.rows[j]);
  }
  return out;
}

frame::DataFrame grouped_sample(const PyDataFrameGroupBy& state, const SampleOptions& options, nb::handle weights,
                                nb::handle random_state) {
  std::optional<SampleWeights> row_weights;
  if (weights.is_valid() && !weights.is_none()) row_weights = sample_weights(weights, state.frame.index, &state.frame);
  const std::vector<GroupEntry> groups = with_engine_errors([&] { return groupby_groups(state, false); });
  const std::vector<std::uint64_t> rows = grouped_sample_rows(groups, frame::frame_row_count(state.frame), options,
                                                              row_weights ? &*row_weights : nullptr, random_state);
  return with_engine_errors([&] {
    return finish_grouped_result(state, frame::frame_take_rows_checked(state.frame, rows));
  });
}

}  // namespace qv::py
