// Arithmetic of two Series under one operator, with label alignment, and of two columns
// position by position.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "columnar/arith/arith_elements.h"
#include "frame/binary/alignment.h"
#include "frame/binary/decision_ledger.h"
#include "frame/model/series.h"
#include "index/alignment.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::ArithOp;

// "add", "sub", "mul", "div", "mod", "pow", "floordiv".
std::string_view arith_op_name(ArithOp op);
// Exact match of those texts; "unknown arithmetic operation '{}'" otherwise.
ArithOp parse_arith_op_name(std::string_view name);

// The left name when the two names are equal (label_name_eq), else the empty name.
LabelName binary_result_name(const Series& left, const Series& right);

Series series_binary_arith(const Series& left, const Series& right, ArithOp op, const RuntimePolicy& policy,
                           DecisionLedger& ledger);

// Default policy and a fresh ledger.
Series series_add_core(const Series& left, const Series& right);
Series series_sub_core(const Series& left, const Series& right);
Series series_mul_core(const Series& left, const Series& right);
Series series_div_core(const Series& left, const Series& right);
Series series_pow_core(const Series& left, const Series& right);
Series series_floordiv_core(const Series& left, const Series& right);
// Operands swapped when `reversed`; default policy and a fresh ledger.
Series series_arith_by_op(bool reversed, ArithOp op, const Series& left, const Series& right);

// The evaluator's entries: its policy and ledger.
Series eval_series_add(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);
Series eval_series_sub(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);
Series eval_series_mul(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);
Series eval_series_div(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);
Series eval_series_mod(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);
Series eval_series_pow(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);
Series eval_series_floordiv(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d);

// first .. first + count - 1, named when both indexes carry equal names.
Index unit_range_joint_index(std::int64_t first, std::uint64_t count, const Index& left, const Index& right);

// Not arithmetic: the fractional change over `periods` rows, gaps padded forward with
// no limit (the frame's pct_change on the one column).
Series eval_series_pct_change(const Series& series, std::int64_t periods);

// Two columns of one length combined row by row (through series_binary_arith on a
// shared range index); LengthMismatch when the lengths differ.
Column column_pair_arith(const Column& left, const Column& right, ArithOp op);

// The alignment align_series_pair gathers by; none when the two indexes are equal and
// repeat a label (the pair then stays as it is).
std::optional<IndexAlignment> series_pair_alignment(const Index& left, const Index& right, index::JoinHow how);

// Both Series laid on the joint index of `how`, values gathered (missing where a side
// lacks a label).
std::pair<Series, Series> align_series_pair(const Series& left, const Series& right, index::JoinHow how);
// The Series with its missing values replaced by `value`.
Series series_fillna_scalar(const Series& series, const types::Scalar& value);

}  // namespace qv::frame
