// The fixed failure texts of the fan-outs, one per calling area.
#pragma once

#include <string_view>

namespace qv::columnar::fan_out_text {

// Column-parallel maps: a worker panic becomes CompatibilityRejected with these.
inline constexpr std::string_view kColumnReduction = "column reduction worker thread panicked";
inline constexpr std::string_view kColumnMapping = "column mapping worker thread panicked";
inline constexpr std::string_view kColumnIndexAssigned = "every column index is assigned to exactly one worker";
inline constexpr std::string_view kColumnPositionAssigned = "every column position is assigned to exactly one worker";

// Windows.
inline constexpr std::string_view kRolling = "rolling worker thread panicked";
inline constexpr std::string_view kExpanding = "expanding worker thread panicked";
inline constexpr std::string_view kEwm = "ewm worker thread panicked";
inline constexpr std::string_view kAllSlotsFilled = "all slots filled";

// Grouped aggregation and value counts.
inline constexpr std::string_view kDenseAggregate = "dense aggregate worker thread panicked";
inline constexpr std::string_view kDenseVariancePartition = "dense variance partition worker panicked";
inline constexpr std::string_view kDenseVarianceGroup = "dense variance group worker panicked";
inline constexpr std::string_view kValueCounts = "value_counts worker thread panicked";

// Dense group transforms: panics.
inline constexpr std::string_view kCumDense = "cum dense worker thread panicked";
inline constexpr std::string_view kDenseTransform = "dense transform worker thread panicked";

// Joined workers: panics, and the assembly checks of claimed columns.
inline constexpr std::string_view kArgAxis1 = "arg_axis1 thread";
inline constexpr std::string_view kRankAxis1 = "rank_axis1 thread";
inline constexpr std::string_view kStackLabel = "stack label thread";
inline constexpr std::string_view kStackValue = "stack value thread";
inline constexpr std::string_view kDot = "dot worker panicked";
inline constexpr std::string_view kDedupPartition = "dedup partition worker panicked";
inline constexpr std::string_view kTakePositions = "take_positions worker panicked";
inline constexpr std::string_view kReorderRows = "reorder_rows worker panicked";
inline constexpr std::string_view kTakePositionRuns = "take_position_runs worker panicked";
inline constexpr std::string_view kTakeRows = "take_rows worker panicked";
inline constexpr std::string_view kReindex = "reindex worker panicked";
inline constexpr std::string_view kDotAssembly = "dot assembly worker panicked";
inline constexpr std::string_view kStringPredicate = "string predicate worker thread panicked";
inline constexpr std::string_view kToJson = "to_json worker thread";
inline constexpr std::string_view kGroupbyRank = "groupby rank worker panicked";
// Pearson correlation and covariance partial sums: a lost partial sum fails the call.
inline constexpr std::string_view kCrossProductBlock = "cross_product_block worker panicked";
inline constexpr std::string_view kColumnMoments = "column_moments worker panicked";
inline constexpr std::string_view kPairwiseBlock = "pairwise_block worker panicked";
inline constexpr std::string_view kPairwiseProducts = "pairwise_products worker panicked";

inline constexpr std::string_view kEveryColumnGathered = "every column gathered";
inline constexpr std::string_view kAllColumnsGathered = "all columns gathered";
inline constexpr std::string_view kEveryOutputColumnBuilt = "every output column built";
inline constexpr std::string_view kEveryColumnPrepped = "every column prepped";
inline constexpr std::string_view kEveryColumnBuilt = "every column built";

}  // namespace qv::columnar::fan_out_text
