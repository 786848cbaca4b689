// The unary operators of Series (-s, +s, abs(s), ~s) and Series.abs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/series.h"

namespace qv::py {

enum class SeriesUnaryOp : std::uint8_t { Abs, Neg, Pos, Invert };

// The name of the matching function of Python's operator module: "abs", "neg", "pos", "invert".
std::string_view series_unary_name(SeriesUnaryOp op);

// Refuses -, + and abs on datetime values (naive or zone-aware) with the messages of the
// datetime arrays; returns normally for every other dtype and for "invert".
void check_datetime_unary(const frame::Series& self, SeriesUnaryOp op);

// The operator applied cell by cell through Python's operator module when the values are
// Python objects; none for every other column.
std::optional<frame::Series> series_unary_object_op(const frame::Series& self, SeriesUnaryOp op);

// The slot: refusal, object route, engine operation, then the values' narrow width back.
frame::Series series_unary_slot(const frame::Series& self, SeriesUnaryOp op);

// Series.abs: the slot without the narrow width, refusing string-dtype texts first; an
// engine error is a ValueError with the engine's text.
frame::Series series_abs_method(const frame::Series& self);

}  // namespace qv::py
