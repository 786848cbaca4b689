// Admission of Series arithmetic results and the caller-owned record of its decisions
// and of the alignment evidence (index fingerprints) behind them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/binary/fingerprint.h"
#include "index/index.h"

namespace qv::frame {

using index::Index;

// Per-call options of Series arithmetic. The default: no row budget, mode 0.
struct RuntimePolicy {
  std::optional<std::uint64_t> row_budget;
  std::uint8_t mode = 0;
  bool further = true;  // read by nothing here
};

struct EvidenceTerm {
  std::uint64_t word = ~std::uint64_t{0};
  const char* signal = "";
  double a = 0.0;
  double b = 0.0;
};

struct DecisionRecord {
  std::string name;
  std::string detail;
  std::uint8_t category = 0;
  std::vector<EvidenceTerm> evidence;
  std::uint64_t timestamp_ms = 0;
  double prior = 0.0;
  double posterior = 0.0;
  double bayes_factor = 0.0;
  double expected_loss_0 = 0.0;
  double expected_loss_1 = 0.0;
  double expected_loss_2 = 0.0;
  std::uint8_t mode = 0;
  std::uint8_t action = 0;
};

// One index as an evidence record describes it.
struct IndexEvidence {
  std::string role;
  std::string fingerprint;
  std::uint64_t length = 0;
  bool has_duplicates = false;
};

struct AlignmentEvidence {
  std::string operation;
  std::string decision;
  std::string join;
  std::vector<IndexEvidence> inputs;
  IndexEvidence output;
  std::string null_rule;
  std::string order_rule;
  std::optional<std::uint64_t> timestamp_ms;
};

// Owned by the caller of the arithmetic, lent for one call at a time.
struct DecisionLedger {
  std::vector<DecisionRecord> decisions;
  std::vector<AlignmentEvidence> evidence;
  bool recording = false;
};

// The fixed head of a decision record.
struct DecisionHead {
  std::string name;
  std::string detail;
  std::uint8_t category = 0;
};

// Two losses per action: the first weighs the posterior, the second its complement.
using LossTable = std::array<double, 6>;
inline constexpr LossTable kAdmissionLosses{0.0, 130.0, 5.0, 0.5, 1.5, 3.0};
inline constexpr double kAdmissionPrior = 0.6;

// Action 1 rejects; 0 and 2 let the operation proceed. Appends one DecisionRecord.
std::uint8_t estimate_admission(const RuntimePolicy& policy, std::uint64_t rows, DecisionLedger& ledger);

// Scores the three actions by expected loss under the prior shifted by the evidence;
// the record's `action` holds the cheapest (ties never reject).
DecisionRecord decide_from_evidence(std::uint8_t mode, DecisionHead head, const LossTable& loss,
                                    std::vector<EvidenceTerm> evidence, double prior);

void ledger_push_evidence(DecisionLedger& ledger, AlignmentEvidence evidence);

// Describes one index of an evidence record.
IndexEvidence index_evidence(std::string_view role, const Index& index, std::string fingerprint);

// With recording on, appends the fingerprints of the three indexes; otherwise nothing.
void record_alignment_evidence(DecisionLedger& ledger, std::string_view operation, const Index& left,
                               const Index& right, const Index& joint);

}  // namespace qv::frame
