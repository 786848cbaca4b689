#include "frame/binary/alignment.h"

#include "types/error.h"

namespace qv::frame {

IndexAlignment align_for_binary_op(const Index&, const Index&) { QV_PANIC("align_for_binary_op not built"); }
IndexAlignment identity_alignment(const Index&, const Index&) { QV_PANIC("identity_alignment not built"); }
IndexAlignment align_with_duplicates(const Index&, const Index&) { QV_PANIC("align_with_duplicates not built"); }
IndexAlignment align_exact_order(const Index&, const Index&) { QV_PANIC("align_exact_order not built"); }
IndexAlignment align_index_pair(const Index&, const Index&) { QV_PANIC("align_index_pair not built"); }
IndexAlignment align_outer_union(const Index&, const Index&) { QV_PANIC("align_outer_union not built"); }
std::optional<UnitRangePlan> unit_range_gate(const Index&, const Index&) { return std::nullopt; }

}  // namespace qv::frame
