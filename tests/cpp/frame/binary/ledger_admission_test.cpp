#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frame/binary/decision_ledger.h"

namespace qv::frame {
namespace {
namespace ledger_admission_test_local {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

struct AdmissionCase {
  const char* what;
  std::optional<std::uint64_t> budget;
  std::uint8_t mode;
  std::uint64_t rows;
  bool over;
  std::uint8_t action;
};

TEST(LedgerAdmission, ReproducesTheTwoOutcomesOfTheModel) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::vector<AdmissionCase> cases = {
      {"no budget", std::nullopt, 0, 10, false, 2},
      {"no budget, largest count", std::nullopt, 0, max, false, 2},
      {"budget equal to the estimate", 100, 0, 100, false, 2},
      {"one row over the budget", 100, 0, 101, true, 1},
      {"one row over, mode 1", 100, 1, 101, true, 2},
      {"zero budget, zero rows", 0, 0, 0, false, 2},
      {"zero budget, one row", 0, 0, 1, true, 1},
      {"largest budget", max, 0, max, false, 2},
      {"under the budget, mode 1", 100, 1, 5, false, 2},
  };
  for (const AdmissionCase& c : cases) {
    SCOPED_TRACE(c.what);
    DecisionLedger ledger;
    const RuntimePolicy policy{c.budget, c.mode, true};
    EXPECT_EQ(estimate_admission(policy, c.rows, ledger), c.action);
    ASSERT_EQ(ledger.decisions.size(), 1u);
    EXPECT_TRUE(ledger.evidence.empty());
    const DecisionRecord& r = ledger.decisions[0];
    EXPECT_EQ(r.name, "join_estimator");
    EXPECT_EQ(r.detail, "estimated_rows=" + std::to_string(c.rows));
    EXPECT_EQ(r.category, 2);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.action, c.action);
    EXPECT_DOUBLE_EQ(r.prior, 0.6);
    EXPECT_GT(r.timestamp_ms, 1'600'000'000'000u);

    ASSERT_EQ(r.evidence.size(), 2u);
    EXPECT_STREQ(r.evidence[0].signal, "estimator_overflow_risk");
    EXPECT_STREQ(r.evidence[1].signal, "memory_budget_signal");
    EXPECT_EQ(r.evidence[0].word, kAllOnes);
    EXPECT_EQ(r.evidence[1].word, kAllOnes);
    if (c.over) {
      EXPECT_EQ(r.evidence[0].a, -2.8);
      EXPECT_EQ(r.evidence[0].b, -0.1);
      EXPECT_EQ(r.evidence[1].a, -2.2);
      EXPECT_EQ(r.evidence[1].b, -0.2);
      EXPECT_NEAR(r.posterior, 0.013459, 5e-7);
      EXPECT_NEAR(r.bayes_factor, std::exp(-4.7), 1e-12);
      EXPECT_NEAR(r.expected_loss_0, 128.25, 5e-3);
      EXPECT_NEAR(r.expected_loss_1, 0.56057, 5e-6);
      EXPECT_NEAR(r.expected_loss_2, 2.9798, 5e-5);
    } else {
      EXPECT_EQ(r.evidence[0].a, -0.3);
      EXPECT_EQ(r.evidence[0].b, -1.2);
      EXPECT_EQ(r.evidence[1].a, -0.4);
      EXPECT_EQ(r.evidence[1].b, -1.5);
      EXPECT_NEAR(r.posterior, 0.917243, 5e-7);
      EXPECT_NEAR(r.bayes_factor, std::exp(2.0), 1e-12);
      EXPECT_NEAR(r.expected_loss_0, 10.758, 5e-4);
      EXPECT_NEAR(r.expected_loss_1, 4.6276, 5e-5);
      EXPECT_NEAR(r.expected_loss_2, 1.6241, 5e-5);
    }
  }
}

TEST(LedgerAdmission, EachCheckAppendsOneRecordInCallOrder) {
  DecisionLedger ledger;
  ledger.recording = true;  // admission records either way
  const RuntimePolicy budget{std::uint64_t{3}, 0, true};
  EXPECT_EQ(estimate_admission(budget, 4, ledger), 1);
  EXPECT_EQ(estimate_admission(RuntimePolicy{}, 4, ledger), 2);
  EXPECT_EQ(estimate_admission(budget, 2, ledger), 2);
  ASSERT_EQ(ledger.decisions.size(), 3u);
  EXPECT_EQ(ledger.decisions[0].action, 1);
  EXPECT_EQ(ledger.decisions[1].action, 2);
  EXPECT_EQ(ledger.decisions[2].detail, "estimated_rows=2");
  EXPECT_TRUE(ledger.evidence.empty());
}

TEST(LedgerAdmission, DefaultPolicyHasNoBudgetAndModeZero) {
  const RuntimePolicy policy;
  EXPECT_FALSE(policy.row_budget.has_value());
  EXPECT_EQ(policy.mode, 0);
  EXPECT_TRUE(policy.further);
  const DecisionLedger ledger;
  EXPECT_FALSE(ledger.recording);
  EXPECT_TRUE(ledger.decisions.empty() && ledger.evidence.empty());
}

TEST(LedgerDecision, PriorIsClampedOrReplaced) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> cases = {
      {nan, 0.5}, {inf, 0.5}, {-inf, 0.5}, {0.0, 1e-10}, {-3.0, 1e-10},
      {1.0, 0.9999999999}, {7.0, 0.9999999999}, {0.3, 0.3}};
  for (const auto& [prior, recorded] : cases) {
    SCOPED_TRACE(prior);
    const DecisionRecord r = decide_from_evidence(0, DecisionHead{"n", "d", 2}, kAdmissionLosses, {}, prior);
    EXPECT_EQ(r.prior, recorded);
    EXPECT_TRUE(std::isfinite(r.posterior));
    EXPECT_NEAR(r.posterior, recorded, 1e-12);  // no evidence: the posterior is the prior
    EXPECT_EQ(r.bayes_factor, 1.0);
  }
}

TEST(LedgerDecision, TiesNeverRejectAndEqualOuterLossesChooseZero) {
  const DecisionHead head{"n", "d", 0};
  // Every loss zero: E0 = E1 = E2, so neither rejection nor action 2.
  EXPECT_EQ(decide_from_evidence(0, head, LossTable{}, {}, 0.5).action, 0);
  // E1 equal to the smaller of E0 and E2: still not rejected.
  EXPECT_EQ(decide_from_evidence(0, head, LossTable{1.0, 1.0, 1.0, 1.0, 2.0, 2.0}, {}, 0.5).action, 0);
  // E1 strictly cheapest: rejected.
  EXPECT_EQ(decide_from_evidence(0, head, LossTable{2.0, 2.0, 1.0, 1.0, 2.0, 2.0}, {}, 0.5).action, 1);
  // E2 cheaper than E0 and E1: action 2.
  EXPECT_EQ(decide_from_evidence(0, head, LossTable{3.0, 3.0, 2.0, 2.0, 1.0, 1.0}, {}, 0.5).action, 2);

  // The record carries the head, the evidence as given and the mode.
  const DecisionRecord r = decide_from_evidence(
      1, DecisionHead{"name", "detail", 9}, kAdmissionLosses, {EvidenceTerm{kAllOnes, "sig", 1.0, 0.5}}, 0.6);
  EXPECT_EQ(r.name, "name");
  EXPECT_EQ(r.detail, "detail");
  EXPECT_EQ(r.category, 9);
  EXPECT_EQ(r.mode, 1);
  ASSERT_EQ(r.evidence.size(), 1u);
  EXPECT_STREQ(r.evidence[0].signal, "sig");
  EXPECT_NEAR(r.bayes_factor, std::exp(0.5), 1e-15);
}

}  // namespace ledger_admission_test_local
}  // namespace
}  // namespace qv::frame
