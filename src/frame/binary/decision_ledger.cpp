#include "frame/binary/decision_ledger.h"

#include "types/error.h"

namespace qv::frame {

std::uint8_t estimate_admission(const RuntimePolicy& policy, std::uint64_t rows, DecisionLedger&) {
  return (policy.row_budget && rows > *policy.row_budget && policy.mode != 1) ? 1 : 2;
}

void record_alignment_evidence(DecisionLedger&, std::string_view, const Index&, const Index&, const Index&) {}

std::string index_fingerprint(const Index&) { QV_PANIC("index_fingerprint not built"); }

}  // namespace qv::frame
