#include "frame/binary/decision_ledger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "frame/binary/union_cache.h"
#include "index/alignment.h"
#include "index/index_meta.h"

namespace qv::frame {

namespace {
namespace decision_ledger_local {

constexpr const char* kDecision = "series_binary_arithmetic_materialization";
constexpr const char* kNullRule =
    "missing aligned operands materialize as column nulls/NaNs before arithmetic; existing column kernels "
    "preserve dizuro-observable null/NaN propagation";
constexpr const char* kOrderRule =
    "exact indexes preserve input order; unique outer alignment emits sorted labels; duplicate-aware outer "
    "alignment preserves left encounter order then right-only labels";

// Milliseconds since the Unix epoch; none before it.
std::optional<std::uint64_t> epoch_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  if (ns < 0) return std::nullopt;
  const auto secs = static_cast<std::uint64_t>(ns / 1'000'000'000);
  const auto sub = static_cast<std::uint64_t>(ns % 1'000'000'000);
  return secs * 1000 + sub / 1'000'000;
}

}  // namespace decision_ledger_local
}  // namespace

DecisionRecord decide_from_evidence(std::uint8_t mode, DecisionHead head, const LossTable& loss,
                                    std::vector<EvidenceTerm> evidence, double prior) {
  double p = std::isfinite(prior) ? prior : 0.5;
  if (std::isfinite(prior)) p = std::min(std::max(p, 1e-10), 0.9999999999);
  double s = -0.0;
  for (const EvidenceTerm& term : evidence) s += term.a - term.b;
  const double posterior = 1.0 / (1.0 + std::exp(-(std::log(p / (1.0 - p)) + s)));
  const double q = 1.0 - posterior;
  const double e0 = loss[1] * q + loss[0] * posterior;
  const double e1 = loss[3] * q + loss[2] * posterior;
  const double e2 = loss[5] * q + loss[4] * posterior;
  std::uint8_t action = 0;
  if (std::min(e2, e0) > e1)
    action = 1;
  else if (e0 > e2)
    action = 2;

  DecisionRecord record;
  record.name = std::move(head.name);
  record.detail = std::move(head.detail);
  record.category = head.category;
  record.evidence = std::move(evidence);
  record.timestamp_ms = decision_ledger_local::epoch_millis().value_or(0);
  record.prior = p;
  record.posterior = posterior;
  record.bayes_factor = std::exp(s);
  record.expected_loss_0 = e0;
  record.expected_loss_1 = e1;
  record.expected_loss_2 = e2;
  record.mode = mode;
  record.action = action;
  return record;
}

std::uint8_t estimate_admission(const RuntimePolicy& policy, std::uint64_t rows, DecisionLedger& ledger) {
  const std::uint64_t budget = policy.row_budget.value_or(std::numeric_limits<std::uint64_t>::max());
  const bool over = rows > budget;
  std::vector<EvidenceTerm> evidence;
  evidence.reserve(2);
  evidence.push_back(over ? EvidenceTerm{~std::uint64_t{0}, "estimator_overflow_risk", -2.8, -0.1}
                          : EvidenceTerm{~std::uint64_t{0}, "estimator_overflow_risk", -0.3, -1.2});
  evidence.push_back(over ? EvidenceTerm{~std::uint64_t{0}, "memory_budget_signal", -2.2, -0.2}
                          : EvidenceTerm{~std::uint64_t{0}, "memory_budget_signal", -0.4, -1.5});
  DecisionRecord record =
      decide_from_evidence(policy.mode, DecisionHead{"join_estimator", "estimated_rows=" + std::to_string(rows), 2},
                           kAdmissionLosses, std::move(evidence), kAdmissionPrior);
  if (policy.mode == 1 && over) record.action = 2;
  const std::uint8_t action = record.action;
  ledger.decisions.push_back(std::move(record));
  return action;
}

void ledger_push_evidence(DecisionLedger& ledger, AlignmentEvidence evidence) {
  ledger.evidence.push_back(std::move(evidence));
}

IndexEvidence index_evidence(std::string_view role, const Index& index, std::string fingerprint) {
  return IndexEvidence{std::string(role), std::move(fingerprint), index::index_len(index),
                       index::index_has_duplicates(index)};
}

void record_alignment_evidence(DecisionLedger& ledger, std::string_view operation, const Index& left,
                               const Index& right, const Index& joint) {
  using namespace decision_ledger_local;
  if (!ledger.recording) return;
  IndexEvidence l = index_evidence("left", left, index_fingerprint(left));
  IndexEvidence r = index_evidence("right", right, index_fingerprint(right));

  std::string output_fp;
  if (!l.has_duplicates && !r.has_duplicates && index::index_is_strictly_increasing(left) &&
      index::index_is_strictly_increasing(right)) {
    UnionCacheKey key{l.fingerprint, r.fingerprint, l.length, r.length};
    std::optional<std::string> cached;
    {
      UnionCacheGuard guard = lock_union_cache(sorted_union_cache());
      cached = guard.get(key);
    }
    if (cached) {
      output_fp = std::move(*cached);
    } else {
      // A full pass over the union's labels: done outside the lock, so two threads may
      // both compute it; the first stored text wins.
      std::string computed = index_fingerprint(joint);
      UnionCacheGuard guard = lock_union_cache(sorted_union_cache());
      output_fp = guard.insert_or_get(std::move(key), std::move(computed));
    }
  } else {
    output_fp = index_fingerprint(joint);
  }

  AlignmentEvidence record;
  record.operation = std::string(operation);
  record.decision = kDecision;
  record.join = "outer";
  record.inputs.reserve(2);
  record.inputs.push_back(std::move(l));
  record.inputs.push_back(std::move(r));
  record.output = index_evidence("output", joint, std::move(output_fp));
  record.null_rule = kNullRule;
  record.order_rule = kOrderRule;
  record.timestamp_ms = epoch_millis();
  ledger_push_evidence(ledger, std::move(record));
}

}  // namespace qv::frame
