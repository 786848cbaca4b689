#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/binary/decision_ledger.h"
#include "frame/binary/union_cache.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace ledger_evidence_test_local {

using index::Index;
using types::IndexLabel;

Index ints(std::vector<std::int64_t> v) { return index::index_from_int64_vec(std::move(v)); }

std::size_t global_cache_size() { return lock_union_cache(sorted_union_cache()).size(); }

DecisionLedger recording_ledger() {
  DecisionLedger ledger;
  ledger.recording = true;
  return ledger;
}

TEST(LedgerEvidence, RecordingOffLeavesTheLedgerAndCacheAlone) {
  DecisionLedger ledger;
  const std::size_t before = global_cache_size();
  record_alignment_evidence(ledger, "series.add", ints({910001, 910002}), ints({910003}),
                            ints({910001, 910002, 910003}));
  EXPECT_TRUE(ledger.decisions.empty());
  EXPECT_TRUE(ledger.evidence.empty());
  EXPECT_EQ(global_cache_size(), before);
}

TEST(LedgerEvidence, RecordDescribesTheThreeIndexes) {
  DecisionLedger ledger = recording_ledger();
  const Index left = index::index_new({IndexLabel::utf8("b"), IndexLabel::utf8("a"), IndexLabel::utf8("b")});
  const Index right = index::index_from_unit_range(0, 2);
  const Index joint = index::index_new({IndexLabel::utf8("b"), IndexLabel::utf8("b"), IndexLabel::utf8("a"),
                                        IndexLabel::int64(0), IndexLabel::int64(1)});
  record_alignment_evidence(ledger, "series.floordiv", left, right, joint);
  ASSERT_EQ(ledger.evidence.size(), 1u);
  EXPECT_TRUE(ledger.decisions.empty());
  const AlignmentEvidence& e = ledger.evidence[0];
  EXPECT_EQ(e.operation, "series.floordiv");
  EXPECT_EQ(e.decision, "series_binary_arithmetic_materialization");
  EXPECT_EQ(e.join, "outer");
  EXPECT_EQ(e.null_rule,
            "missing aligned operands materialize as column nulls/NaNs before arithmetic; existing column kernels "
            "preserve dizuro-observable null/NaN propagation");
  EXPECT_EQ(e.order_rule,
            "exact indexes preserve input order; unique outer alignment emits sorted labels; duplicate-aware outer "
            "alignment preserves left encounter order then right-only labels");
  ASSERT_TRUE(e.timestamp_ms.has_value());
  EXPECT_GT(*e.timestamp_ms, 1'600'000'000'000u);

  ASSERT_EQ(e.inputs.size(), 2u);
  EXPECT_EQ(e.inputs[0].role, "left");
  EXPECT_EQ(e.inputs[0].fingerprint, index_fingerprint(left));
  EXPECT_EQ(e.inputs[0].length, 3u);
  EXPECT_TRUE(e.inputs[0].has_duplicates);
  EXPECT_EQ(e.inputs[1].role, "right");
  EXPECT_EQ(e.inputs[1].fingerprint, "0c89e233d7f8181ecd2db04a782878288c94705f0f9510b0e332449c468e25a5");
  EXPECT_EQ(e.inputs[1].length, 2u);
  EXPECT_FALSE(e.inputs[1].has_duplicates);
  EXPECT_EQ(e.output.role, "output");
  EXPECT_EQ(e.output.fingerprint, index_fingerprint(joint));
  EXPECT_EQ(e.output.length, 5u);
  EXPECT_TRUE(e.output.has_duplicates);
}

TEST(LedgerEvidence, SecondCallWithTheSameSortedInputsTakesTheCachedUnion) {
  const Index left = ints({920000, 920002, 920004});
  const Index right = index::index_from_unit_range(920001, 2);
  const Index joint = ints({920000, 920001, 920002, 920004});
  DecisionLedger ledger = recording_ledger();
  record_alignment_evidence(ledger, "series.add", left, right, joint);
  // A different joint index for the same inputs: a cache hit reports the first union.
  const Index other_joint = ints({1, 2, 3});
  record_alignment_evidence(ledger, "series.add", index::index_clone(left), right, other_joint);
  ASSERT_EQ(ledger.evidence.size(), 2u);
  EXPECT_EQ(ledger.evidence[0].output.fingerprint, index_fingerprint(joint));
  EXPECT_EQ(ledger.evidence[1].output.fingerprint, index_fingerprint(joint));
  // The rest of the output record still describes the index passed in.
  EXPECT_EQ(ledger.evidence[1].output.length, 3u);
}

TEST(LedgerEvidence, RepeatedOrUnsortedInputsNeverTouchTheCache) {
  struct Case {
    const char* what;
    Index left;
    Index right;
  };
  const std::vector<Case> cases = {
      {"left repeats a label", ints({930001, 930001, 930002}), ints({930003})},
      {"right repeats a label", ints({930001}), ints({930002, 930002})},
      {"left not increasing", ints({930005, 930004}), ints({930006})},
      {"right not increasing", ints({930007}), ints({930009, 930008})},
      {"mixed kinds", index::index_new({IndexLabel::int64(1), IndexLabel::utf8("z")}), ints({930010})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = global_cache_size();
    DecisionLedger ledger = recording_ledger();
    const Index first = ints({930100, 930101});
    const Index second = ints({930200});
    record_alignment_evidence(ledger, "series.sub", c.left, c.right, first);
    record_alignment_evidence(ledger, "series.sub", c.left, c.right, second);
    ASSERT_EQ(ledger.evidence.size(), 2u);
    EXPECT_EQ(ledger.evidence[0].output.fingerprint, index_fingerprint(first));
    EXPECT_EQ(ledger.evidence[1].output.fingerprint, index_fingerprint(second));
    EXPECT_EQ(global_cache_size(), before);
  }
}

TEST(LedgerEvidence, ConcurrentCallersAgreeOnTheStoredUnion) {
  const Index left = ints({940000, 940003});
  const Index right = ints({940001});
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      DecisionLedger ledger = recording_ledger();
      // Each thread offers its own joint index; all must report the one stored first.
      record_alignment_evidence(ledger, "series.mul", left, right, ints({static_cast<std::int64_t>(t)}));
      seen[t] = ledger.evidence.at(0).output.fingerprint;
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& fp : seen) EXPECT_EQ(fp, seen[0]);
}

UnionCacheKey key_of(std::uint64_t i) { return UnionCacheKey{"l" + std::to_string(i), "r", i, 1}; }

TEST(LedgerUnionCache, EmptiedBeforeAnInsertionAboveTheLimit) {
  SortedUnionCache cache;
  UnionCacheGuard guard = lock_union_cache(cache);
  for (std::uint64_t i = 0; i < 4095; ++i) guard.insert_or_get(key_of(i), "v");
  EXPECT_EQ(guard.size(), 4095u);
  guard.insert_or_get(key_of(4095), "v");  // 4,095 entries is not above the limit
  EXPECT_EQ(guard.size(), 4096u);
  // A key already present is answered without emptying, first text kept.
  EXPECT_EQ(guard.insert_or_get(key_of(7), "other"), "v");
  EXPECT_EQ(guard.size(), 4096u);
  EXPECT_EQ(guard.insert_or_get(key_of(4096), "new"), "new");
  EXPECT_EQ(guard.size(), 1u);
  EXPECT_FALSE(union_fingerprint_cache_get(guard, key_of(0)).has_value());
  EXPECT_EQ(union_fingerprint_cache_get(guard, key_of(4096)), "new");
}

TEST(LedgerUnionCache, KeysDifferInEachPart) {
  SortedUnionCache cache;
  UnionCacheGuard guard = lock_union_cache(cache);
  guard.insert_or_get(UnionCacheKey{"a", "b", 1, 2}, "x");
  EXPECT_FALSE(guard.get(UnionCacheKey{"b", "a", 1, 2}).has_value());
  EXPECT_FALSE(guard.get(UnionCacheKey{"a", "b", 2, 1}).has_value());
  EXPECT_FALSE(guard.get(UnionCacheKey{"a", "b", 1, 3}).has_value());
  EXPECT_EQ(guard.get(UnionCacheKey{"a", "b", 1, 2}), "x");
}

TEST(LedgerUnionCache, AnExceptionWhileHoldingTheLockPoisonsIt) {
  SortedUnionCache cache;
  { UnionCacheGuard guard = lock_union_cache(cache); }  // a normal release leaves it usable
  EXPECT_NO_THROW({ UnionCacheGuard again = lock_union_cache(cache); });
  try {
    UnionCacheGuard guard = lock_union_cache(cache);
    throw std::runtime_error("fails mid-update");
  } catch (const std::runtime_error&) {
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      UnionCacheGuard guard = lock_union_cache(cache);
      ADD_FAILURE() << "a poisoned cache was locked";
    } catch (const Panic& p) {
      EXPECT_EQ(p.message(), "sorted unique union fingerprint cache poisoned");
    }
  }
}

}  // namespace ledger_evidence_test_local
}  // namespace
}  // namespace qv::frame
