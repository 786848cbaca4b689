// Conversions between an index's labels and the typed forms the datetime-like and
// categorical index classes keep: nanosecond arrays, period records, and the flat
// Index of a categorical or period record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "index/categorical_index.h"
#include "index/index.h"
#include "index/period_index.h"

namespace qv::index {

// One label read as a nanosecond value of a requested kind; ns is meaningful only when
// valid (the label has the kind and is not NaT).
struct OptionalNs {
  bool valid;
  std::int64_t ns;
};

// Per label: the nanoseconds of a Datetime64 label, NaT for any other label. A
// Datetime64 range answers by arithmetic without building labels.
std::vector<std::int64_t> index_datetime_ns_values(const Index& index);
std::vector<OptionalNs> index_as_datetime_ns(const Index& index);
std::vector<OptionalNs> index_as_timedelta_ns(const Index& index);
// The nanoseconds of label `position` (NaT when it is not Datetime64); none past the end.
std::optional<std::int64_t> index_datetime_ns_at(const Index& index, std::uint64_t position);

// The period record of an index whose labels are all periods of one frequency (the
// anchor compared only where the kind has one); none otherwise. No labels give an
// empty record without a frequency.
std::optional<PeriodIndex> index_typed_values(const Index& index);
// count periods from start, each ordinal one more (saturating), without a name.
PeriodIndex period_values_from_start(PeriodValue start, std::uint64_t count);
// Throws the error of datetime_to_period_ordinal.
PeriodValue period_of_datetime_ns(std::int64_t ns, PeriodFreq freq);

// The flat index of the record's values, named by the record name's text only.
Index categorical_index_from_labels(const CategoricalIndex& record);
// One Period label per period, with the record's name.
Index period_index_from_labels(const PeriodIndex& record);
// A deep copy of every field.
CategoricalIndex categorical_record_clone(const CategoricalIndex& record);

}  // namespace qv::index
