#include "frame/reductions/corr_rank.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/corr_inputs.h"
#include "frame/reductions/corr_pairs.h"
#include "frame/reductions/corr_pairwise.h"
#include "frame/reductions/corr_pearson.h"
#include "frame/reductions/kendall.h"
#include "index/index.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace corr_rank_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr std::uint64_t kMaxWorkers = 64;
constexpr std::uint64_t kSpearmanPairCells = std::uint64_t{1} << 20;
constexpr std::uint64_t kKendallPairCells = std::uint64_t{1} << 15;
constexpr std::uint64_t kRankCells = 65'536;

std::uint64_t pool() { return columnar::worker_pool_size(); }

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

// One selected column: its values column (infinities of a Float64 column made missing)
// and its numbers, NaN where missing or not a number.
struct RankInput {
  Column column;
  std::vector<double> numbers;
};

RankInput rank_input(const Column& source, std::uint64_t nrows) {
  RankInput in{source, {}};
  if (source.dtype().is(DTypeKind::Float64)) {
    if (auto v = columnar::column_f64_with_validity(source)) {
      bool any_inf = false;
      for (double x : v->values) any_inf |= std::isinf(x);
      if (any_inf) {
        std::vector<double> vals = column_as_f64(source, nrows).into_vec();
        for (double& x : vals) {
          if (std::isinf(x)) x = kNaN;
        }
        in.column = columnar::column_from_f64_vec(std::move(vals));
      }
    }
  }
  in.numbers = column_as_f64(in.column, nrows).into_vec();
  return in;
}

// Items 0..n-1 mapped on w workers claiming `block` at a time, results by item.
template <class Work>
auto claim_map(std::uint64_t w, std::uint64_t n, const Work& work, std::string_view area, std::uint64_t block = 1) {
  return columnar::take_gathered_slots(columnar::place_claimed(columnar::par_claim_scope(w, n, work, area, block), n),
                                       columnar::fan_out_text::kAllSlotsFilled);
}

double centred_dot(const SpearmanRanks& a, const SpearmanRanks& b) {
  const std::size_t n = std::min(a.centred.size(), b.centred.size());
  double s = 0.0;
  for (std::size_t r = 0; r < n; ++r) s += a.centred[r] * b.centred[r];
  const double d = std::sqrt(a.ss * b.ss);
  return d < kEpsilon ? kNaN : s / d;
}

std::vector<double> spearman_matrix(const std::vector<RankInput>& inputs, std::uint64_t nrows) {
  const std::uint64_t k = inputs.size();
  const auto prepare = [&](std::uint64_t c) -> std::optional<SpearmanRanks> {
    auto ranks = spearman_column_ranks(inputs[c].column);
    if (!ranks) return std::nullopt;
    return centre_ranks(std::move(*ranks));
  };
  std::vector<std::optional<SpearmanRanks>> prepared;
  const std::uint64_t wr = std::min<std::uint64_t>({pool(), k, kMaxWorkers});
  if (k >= 8 && sat_mul(k, nrows) >= kRankCells && wr >= 2) {
    prepared = claim_map(wr, k, prepare, columnar::fan_out_text::kColumnMapping);
  } else {
    for (std::uint64_t c = 0; c < k; ++c) prepared.push_back(prepare(c));
  }

  std::vector<double> m(k * k, kNaN);
  for (std::uint64_t u = 0; u < k; ++u) m[u * k + u] = 1.0;
  bool all_ranked = true;
  for (const auto& p : prepared) all_ranked = all_ranked && p.has_value();
  const std::uint64_t n = all_ranked && k > 0 ? prepared[0]->centred.size() : 0;
  bool one_length = all_ranked;
  for (const auto& p : prepared) one_length = one_length && p->centred.size() == n;
  const std::uint64_t pairs = sat_mul(k, k > 0 ? k - 1 : 0) / 2;
  const bool big = one_length && sat_mul(pairs, n) >= kSpearmanPairCells;

  if (big && k >= 8) {
    std::vector<std::vector<double>> centred;
    centred.reserve(k);
    for (const auto& p : prepared) centred.push_back(p->centred);
    const std::vector<double> g = gram_matrix(centred, k, n);
    for (std::uint64_t u = 0; u < k; ++u) {
      for (std::uint64_t v = u + 1; v < k; ++v) {
        const double d = std::sqrt(prepared[u]->ss * prepared[v]->ss);
        const double x = d >= kEpsilon ? g[u * k + v] / d : kNaN;
        m[u * k + v] = x;
        m[v * k + u] = x;
      }
    }
    return m;
  }
  const std::uint64_t wp = std::min<std::uint64_t>({pool(), k, kMaxWorkers});
  if (big && wp >= 2) {
    const auto row = [&](std::uint64_t u) {
      std::vector<double> out;
      for (std::uint64_t v = u + 1; v < k; ++v) out.push_back(centred_dot(*prepared[u], *prepared[v]));
      return out;
    };
    const auto rows = claim_map(wp, k, row, columnar::fan_out_text::kPairwiseProducts);
    for (std::uint64_t u = 0; u < k; ++u) {
      for (std::uint64_t v = u + 1; v < k; ++v) {
        m[u * k + v] = rows[u][v - u - 1];
        m[v * k + u] = rows[u][v - u - 1];
      }
    }
    return m;
  }
  for (std::uint64_t u = 0; u < k; ++u) {
    for (std::uint64_t v = u + 1; v < k; ++v) {
      const double x = prepared[u] && prepared[v] ? centred_dot(*prepared[u], *prepared[v])
                                                  : corr_spearman_pairs(inputs[u].numbers, inputs[v].numbers);
      m[u * k + v] = x;
      m[v * k + u] = x;
    }
  }
  return m;
}

double kendall_pair(const KendallColumn& a, const KendallColumn& b, const RankInput& ia, const RankInput& ib) {
  if (a.values && b.values) {
    if (a.order && b.ranks) {
      const KendallTau t = kendall_tau_from_ranks(*a.order, *b.ranks);
      if (t.ok) return t.tau;
    } else if (auto t = kendall_tau_no_ties(*a.values, *b.values)) {
      return *t;
    }
  }
  return corr_kendall_pairs(ia.numbers, ib.numbers);
}

std::vector<double> kendall_matrix(const std::vector<RankInput>& inputs) {
  const std::uint64_t k = inputs.size();
  const auto prepare = [&](std::uint64_t c) { return kendall_prepare_column(inputs[c].column); };
  std::vector<KendallColumn> prepared;
  const std::uint64_t wc = std::min<std::uint64_t>({pool(), std::max<std::uint64_t>(k, 1), kMaxWorkers});
  if (wc < 2 || k < 2) {
    for (std::uint64_t c = 0; c < k; ++c) prepared.push_back(prepare(c));
  } else {
    prepared = claim_map(wc, k, prepare, columnar::fan_out_text::kColumnMapping);
  }

  std::vector<double> m(k * k, kNaN);
  for (std::uint64_t u = 0; u < k; ++u) m[u * k + u] = 1.0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (std::uint64_t u = 0; u < k; ++u) {
    for (std::uint64_t v = u + 1; v < k; ++v) pairs.emplace_back(u, v);
  }
  bool ranked = k > 0;
  const std::uint64_t n = ranked && prepared[0].order ? prepared[0].order->size() : 0;
  for (const auto& p : prepared) ranked = ranked && p.order && p.ranks && p.order->size() == n && p.ranks->size() == n;
  const std::uint64_t wp = std::min<std::uint64_t>({pool(), static_cast<std::uint64_t>(pairs.size()), kMaxWorkers});
  std::vector<double> values;
  if (k >= 8 && ranked && n > 1 && sat_mul(pairs.size(), n) >= kKendallPairCells && wp >= 2) {
    const auto work = [&](std::uint64_t p) {
      const KendallTau t = kendall_tau_from_ranks(*prepared[pairs[p].first].order, *prepared[pairs[p].second].ranks);
      if (!t.ok) QV_PANIC("prevalidated Kendall order/rank lengths");
      return t.tau;
    };
    values = claim_map(wp, pairs.size(), work, columnar::fan_out_text::kPairwiseBlock, 4);
  } else {
    values.reserve(pairs.size());
    for (const auto& [u, v] : pairs) values.push_back(kendall_pair(prepared[u], prepared[v], inputs[u], inputs[v]));
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    m[pairs[p].first * k + pairs[p].second] = values[p];
    m[pairs[p].second * k + pairs[p].first] = values[p];
  }
  return m;
}

}  // namespace corr_rank_local
}  // namespace

std::optional<std::vector<double>> spearman_column_ranks(const Column& column) {
  // Infinities rank as the extremes they are; only NaN and missing values refuse.
  std::optional<std::vector<double>> values = rank_corr_column_values(column, false);
  if (!values) return std::nullopt;
  return average_ranks(*values);
}

SpearmanRanks centre_ranks(std::vector<double> ranks) {
  SpearmanRanks out;
  double sum = 0.0;
  for (double r : ranks) sum += r;
  const double mean = ranks.empty() ? 0.0 : sum / static_cast<double>(ranks.size());
  for (double& r : ranks) {
    r -= mean;
    out.ss += r * r;
  }
  out.centred = std::move(ranks);
  return out;
}

DataFrame frame_corr_rank_based(const DataFrame& frame, std::string_view method, bool numeric_only) {
  const std::uint64_t nrows = index::index_len(frame.index);
  if (!numeric_only) corr_reject_text_columns(frame);
  const std::vector<std::uint64_t> positions = corr_numeric_positions(frame);
  const std::vector<std::string> names = corr_column_names(frame, positions);
  std::vector<corr_rank_local::RankInput> inputs;
  inputs.reserve(positions.size());
  for (std::uint64_t p : positions) {
    const Column* c = frame_column_at(frame, p);
    if (!c) QV_PANIC(fmt::format("no column at selected position {}", p));
    inputs.push_back(corr_rank_local::rank_input(*c, nrows));
  }
  const std::vector<double> m = method == "spearman" ? corr_rank_local::spearman_matrix(inputs, nrows)
                                                     : corr_rank_local::kendall_matrix(inputs);
  return corr_result_frame(frame, positions, names, matrix_columns(m, inputs.size()));
}

DataFrame corr_method_dispatch(const DataFrame& frame, std::string_view method, bool numeric_only) {
  if (method == "pearson") return frame_corr_pearson(frame, 1, numeric_only);
  if (method == "spearman" || method == "kendall") return frame_corr_rank_based(frame, method, numeric_only);
  throw FrameError::compatibility_rejected(fmt::format("unsupported correlation method: '{}'", method));
}

}  // namespace qv::frame
