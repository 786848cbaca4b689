#include "frame/binary/series_arith.h"

#include "types/error.h"

namespace qv::frame {

std::string_view arith_op_name(ArithOp) { QV_PANIC("arith_op_name not built"); }
ArithOp parse_arith_op_name(std::string_view) { QV_PANIC("parse_arith_op_name not built"); }
LabelName binary_result_name(const Series&, const Series&) { QV_PANIC("binary_result_name not built"); }
Series series_binary_arith(const Series&, const Series&, ArithOp, const RuntimePolicy&, DecisionLedger&) {
  QV_PANIC("series_binary_arith not built");
}
Series series_add_core(const Series&, const Series&) { QV_PANIC("not built"); }
Series series_sub_core(const Series&, const Series&) { QV_PANIC("not built"); }
Series series_mul_core(const Series&, const Series&) { QV_PANIC("not built"); }
Series series_div_core(const Series&, const Series&) { QV_PANIC("not built"); }
Series series_pow_core(const Series&, const Series&) { QV_PANIC("not built"); }
Series series_floordiv_core(const Series&, const Series&) { QV_PANIC("not built"); }
Series series_arith_by_op(bool, ArithOp, const Series&, const Series&) { QV_PANIC("not built"); }
Series eval_series_add(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) { QV_PANIC("not built"); }
Series eval_series_sub(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) { QV_PANIC("not built"); }
Series eval_series_mul(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) { QV_PANIC("not built"); }
Series eval_series_div(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) { QV_PANIC("not built"); }
Series eval_series_mod(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) { QV_PANIC("not built"); }
Series eval_series_pow(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) { QV_PANIC("not built"); }
Series eval_series_floordiv(const Series&, const Series&, const RuntimePolicy&, DecisionLedger&) {
  QV_PANIC("not built");
}
Column column_pair_arith(const Column&, const Column&, ArithOp) { QV_PANIC("column_pair_arith not built"); }
std::pair<Series, Series> align_series_pair(const Series&, const Series&, index::JoinHow) {
  QV_PANIC("align_series_pair not built");
}
Series series_fillna_scalar(const Series&, const types::Scalar&) { QV_PANIC("series_fillna_scalar not built"); }

}  // namespace qv::frame
