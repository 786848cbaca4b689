#include "columnar/storage/column_storage.h"

#include <fmt/format.h>

#include <string_view>
#include <type_traits>

#include "columnar/storage/storage_checks.h"
#include "columnar/storage/storage_materialize.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class T>
std::uint64_t size_of(const SharedBuf<T>& b) {
  return b ? b->size() : 0;
}

Scalar i64_scalar(std::int64_t v, I64Kind kind) {
  switch (kind) {
    case I64Kind::Datetime64:
      return Scalar::datetime64(v);
    case I64Kind::Timedelta64:
      return Scalar::timedelta64(v);
    case I64Kind::Int64:
      break;
  }
  return Scalar::int64(v);
}

// Scalars of nullable typed vectors: value k pairs with mask row k.
template <class T, class Valid, class Missing>
std::vector<Scalar> nullable_scalars(std::span<const T> values, const ValidityMask& mask, Valid valid,
                                     Missing missing) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (std::uint64_t k = 0; k < values.size(); ++k)
    out.push_back(validity_is_valid(mask, k) ? valid(values[k]) : missing(values[k]));
  return out;
}

}  // namespace

FiniteFlag finite_hint_cell(FiniteHint hint) {
  FiniteFlag flag;
  if (hint == FiniteHint::Finite) flag.set(true);
  if (hint == FiniteHint::NotFinite) flag.set(false);
  return flag;
}

FiniteHint finite_hint_of(const FiniteFlag& flag) {
  const bool* v = flag.get();
  if (!v) return FiniteHint::Unknown;
  return *v ? FiniteHint::Finite : FiniteHint::NotFinite;
}

Scalar category_at_code(std::span<const Scalar> categories, std::int32_t code) {
  if (code < 0 || static_cast<std::uint64_t>(code) >= categories.size()) return Scalar::null(NullKind::NaN);
  return categories[static_cast<std::size_t>(code)];
}

std::vector<Scalar> period_scalars_from_ordinals(std::span<const std::int64_t> ordinals, PeriodFreq freq) {
  std::vector<Scalar> out;
  out.reserve(ordinals.size());
  for (std::int64_t o : ordinals) out.push_back(Scalar::period(o, freq));
  return out;
}

namespace detail {

void check_produced_rows(std::uint64_t produced, std::uint64_t rows) {
  if (produced != rows) [[unlikely]]
    QV_PANIC(fmt::format("lazy backing produces {} rows for a row count of {}", produced, rows));
}

std::vector<Scalar> i64_scalars(std::span<const std::int64_t> values, I64Kind kind) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  switch (kind) {
    case I64Kind::Int64:
      for (std::int64_t v : values) out.push_back(Scalar::int64(v));
      break;
    case I64Kind::Datetime64:
      for (std::int64_t v : values) out.push_back(Scalar::datetime64(v));
      break;
    case I64Kind::Timedelta64:
      for (std::int64_t v : values) out.push_back(Scalar::timedelta64(v));
      break;
  }
  return out;
}

std::vector<Scalar> f64_scalars(std::span<const double> values) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(Scalar::float64(v));
  return out;
}

std::vector<Scalar> bool_scalars(std::span<const std::uint8_t> values) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (std::uint8_t v : values) out.push_back(Scalar::boolean(v != 0));
  return out;
}

Scalar utf8_row(std::span<const char> bytes, std::span<const std::uint64_t> offsets, std::uint64_t row,
                std::string_view invalid_text) {
  const std::uint64_t start = checked_at(offsets, row);
  const std::uint64_t end = checked_at(offsets, row + 1);
  const std::string_view text = checked_text(bytes, start, end);
  if (!utf8_valid(text)) QV_PANIC(std::string(invalid_text));
  return Scalar::utf8(std::string(text));
}

// Whole-buffer backings.
std::vector<Scalar> materialize_scalars(const I64Buffer& b) { return i64_scalars(span_of(b.data), I64Kind::Int64); }
std::vector<Scalar> materialize_scalars(const I64SharedVec& b) { return i64_scalars(span_of(b.data), I64Kind::Int64); }
std::vector<Scalar> materialize_scalars(const DatetimeBuffer& b) {
  return i64_scalars(span_of(b.data), I64Kind::Datetime64);
}
std::vector<Scalar> materialize_scalars(const DatetimeSharedVec& b) {
  return i64_scalars(span_of(b.data), I64Kind::Datetime64);
}
std::vector<Scalar> materialize_scalars(const TimedeltaSharedVec& b) {
  return i64_scalars(span_of(b.data), I64Kind::Timedelta64);
}
std::vector<Scalar> materialize_scalars(const PeriodSharedVec& b) {
  return period_scalars_from_ordinals(span_of(b.ordinals), b.freq);
}
std::vector<Scalar> materialize_scalars(const CategoricalCodes& b) {
  const auto cats = span_of(b.categories);
  std::vector<Scalar> out;
  out.reserve(size_of(b.codes));
  for (std::int32_t code : span_of(b.codes)) out.push_back(category_at_code(cats, code));
  return out;
}
std::vector<Scalar> materialize_scalars(const DatetimeNullableVec& b) {
  return nullable_scalars<std::int64_t>(
      b.data, b.validity, [](std::int64_t v) { return Scalar::datetime64(v); },
      [](std::int64_t) { return Scalar::null(NullKind::NaT); });
}
std::vector<Scalar> materialize_scalars(const TimedeltaNullableVec& b) {
  return nullable_scalars<std::int64_t>(
      b.data, b.validity, [](std::int64_t v) { return Scalar::timedelta64(v); },
      [](std::int64_t) { return Scalar::null(NullKind::NaT); });
}
std::vector<Scalar> materialize_scalars(const PeriodNullableVec& b) {
  return nullable_scalars<std::int64_t>(
      b.ordinals, b.validity, [&](std::int64_t v) { return Scalar::period(v, b.freq); },
      [&](std::int64_t) { return Scalar::period(types::kNaT, b.missing_freq); });
}
std::vector<Scalar> materialize_scalars(const F64Buffer& b) { return f64_scalars(span_of(b.data)); }
std::vector<Scalar> materialize_scalars(const F64SharedVec& b) { return f64_scalars(span_of(b.data)); }
std::vector<Scalar> materialize_scalars(const I64NullableVec& b) {
  return nullable_scalars<std::int64_t>(
      b.data, b.validity, [](std::int64_t v) { return Scalar::int64(v); },
      [](std::int64_t) { return Scalar::null(NullKind::Null); });
}
std::vector<Scalar> materialize_scalars(const BoolNullableBytes& b) {
  return nullable_scalars<std::uint8_t>(
      b.data, b.validity, [](std::uint8_t v) { return Scalar::boolean(v != 0); },
      [](std::uint8_t) { return Scalar::null(NullKind::Null); });
}
std::vector<Scalar> materialize_scalars(const BoolBuffer& b) { return bool_scalars(span_of(b.data)); }

}  // namespace detail

std::uint64_t column_storage_len(const ColumnStorage& storage) {
  return std::visit(
      Overloaded{
          [](const MaterializedScalars& b) { return size_of(b.values); },
          [](const I64Buffer& b) { return size_of(b.data); },
          [](const I64SharedVecWindow& b) { return b.length; },
          [](const I64Window& b) { return b.length; },
          [](const I64Strided& b) { return b.length; },
          [](const ConcatI64Slices& b) { return b.total; },
          [](const I64SharedVec& b) { return size_of(b.data); },
          [](const DatetimeBuffer& b) { return size_of(b.data); },
          [](const DatetimeSharedVec& b) { return size_of(b.data); },
          [](const TimedeltaSharedVec& b) { return size_of(b.data); },
          [](const PeriodSharedVec& b) { return size_of(b.ordinals); },
          [](const CategoricalCodes& b) { return size_of(b.codes); },
          [](const DatetimeNullableVec& b) { return std::uint64_t{b.data.size()}; },
          [](const TimedeltaNullableVec& b) { return std::uint64_t{b.data.size()}; },
          [](const PeriodNullableVec& b) { return std::uint64_t{b.ordinals.size()}; },
          [](const F64Buffer& b) { return size_of(b.data); },
          [](const F64SharedVec& b) { return size_of(b.data); },
          [](const ConcatF64Slices& b) { return b.total; },
          [](const F64Window& b) { return b.length; },
          [](const F64WeightedSum& b) { return b.rows; },
          [](const MatrixColumn& b) { return b.input ? b.input->ncols : 0; },
          [](const RowAcrossColumns& b) { return size_of(b.slices); },
          [](const F64FillMissing& b) { return b.rows; },
          [](const F64Strided& b) { return b.length; },
          [](const F64Gather& b) { return size_of(b.positions); },
          [](const F64NullableVec& b) { return b.length; },
          [](const I64NullableVec& b) { return std::uint64_t{b.data.size()}; },
          [](const BoolNullableBytes& b) { return std::uint64_t{b.data.size()}; },
          [](const BoolBuffer& b) { return size_of(b.data); },
          [](const BoolShifted& b) { return b.length; },
          [](const BoolStrided& b) { return b.length; },
          [](const Utf8Buffer& b) { return size_of(b.offsets) == 0 ? 0 : size_of(b.offsets) - 1; },
          [](const Utf8HexSequence& b) { return b.rows; },
          [](const Utf8NullableBuffer& b) { return size_of(b.offsets) == 0 ? 0 : size_of(b.offsets) - 1; },
          [](const ScalarsTakeOrNull& b) { return size_of(b.positions); },
          [](const ScalarsPadded& b) {
            std::uint64_t n = 0;
            if (__builtin_add_overflow(b.leading, b.window_len, &n) || __builtin_add_overflow(n, b.trailing, &n))
              return ~std::uint64_t{0};
            return n;
          },
          [](const RepeatRuns& b) { return b.rows; },
          [](const RepeatValues& b) { return b.rows; },
          [](const RepeatedSlicesI64& b) { return b.rows; },
          [](const RepeatValuesF64& b) { return b.rows; },
          [](const RepeatedSlicesF64& b) { return b.rows; },
          [](const I64NullableSliceRuns& b) { return b.rows; },
          [](const F64NullableSliceRuns& b) { return b.rows; },
          [](const F64NullableRepeatValues& b) { return b.rows; },
          [](const F64NullablePositionRuns& b) { return b.rows; },
          [](const DenseCycleSpanPayload& b) { return b.rows; },
          [](const DenseCyclePayload& b) { return b.rows; },
          [](const F64NullableGatherRepeat& b) { return b.rows; },
          [](const Utf8Window& b) { return b.length; },
      },
      storage.backing);
}

std::span<const Scalar> column_storage_values(const ColumnStorage& storage) {
  return std::visit(
      Overloaded{
          [](const MaterializedScalars& b) { return span_of(b.values); },
          [](const CategoricalCodes& b) {
            QV_CHECK(b.scalars != nullptr, "categorical codes carry their values cell");
            return std::span<const Scalar>(b.scalars->get_or_init([&] { return detail::materialize_scalars(b); }));
          },
          [](const F64Window& b) { return detail::f64_window_values(b); },
          [&](const auto& b) {
            return std::span<const Scalar>(b.scalars.get_or_init([&] {
              std::vector<Scalar> out = detail::materialize_scalars(b);
              detail::check_produced_rows(out.size(), column_storage_len(storage));
              return out;
            }));
          },
      },
      storage.backing);
}

std::optional<Scalar> column_storage_scalar_at(const ColumnStorage& storage, std::uint64_t row) {
  if (row >= column_storage_len(storage)) return std::nullopt;
  auto via_values = [&]() -> Scalar {
    const auto values = column_storage_values(storage);
    return checked_at(values, row);
  };
  return std::visit(
      Overloaded{
          [&](const MaterializedScalars& b) { return checked_at(span_of(b.values), row); },
          [&](const I64Buffer& b) { return Scalar::int64((*b.data)[row]); },
          [&](const I64SharedVecWindow& b) { return Scalar::int64(checked_at(span_of(b.data), b.offset + row)); },
          [&](const I64Window& b) { return i64_scalar(checked_at(span_of(b.data), b.offset + row), b.kind); },
          [&](const I64Strided& b) {
            // Wrapping position arithmetic; anything outside the buffer fails the check.
            const std::uint64_t pos = b.start + row * static_cast<std::uint64_t>(b.step);
            return i64_scalar(checked_at(span_of(b.data), pos), b.kind);
          },
          [&](const I64SharedVec& b) { return Scalar::int64((*b.data)[row]); },
          [&](const DatetimeBuffer& b) { return Scalar::datetime64((*b.data)[row]); },
          [&](const DatetimeSharedVec& b) { return Scalar::datetime64((*b.data)[row]); },
          [&](const TimedeltaSharedVec& b) { return Scalar::timedelta64((*b.data)[row]); },
          [&](const PeriodSharedVec& b) { return Scalar::period((*b.ordinals)[row], b.freq); },
          [&](const CategoricalCodes& b) { return category_at_code(span_of(b.categories), (*b.codes)[row]); },
          [&](const F64Buffer& b) { return Scalar::float64((*b.data)[row]); },
          [&](const F64SharedVec& b) { return Scalar::float64((*b.data)[row]); },
          [&](const F64Window& b) { return Scalar::float64(checked_at(span_of(b.data), b.offset + row)); },
          [&](const BoolBuffer& b) { return Scalar::boolean((*b.data)[row] != 0); },
          [&](const Utf8Buffer& b) {
            return detail::utf8_row(span_of(b.bytes), span_of(b.offsets), row, detail::kContiguousUtf8);
          },
          [&](const Utf8Window& b) {
            return detail::utf8_row(span_of(b.bytes), span_of(b.offsets), b.offset + row, detail::kContiguousUtf8);
          },
          [&](const auto&) { return via_values(); },
      },
      storage.backing);
}

namespace {

template <class Payload>
Payload dense_cycle_payload_clone(const Payload& b) {
  Payload out;
  out.left = b.left;
  out.right = b.right;
  if constexpr (std::is_base_of_v<DenseCycleSpanPayload, Payload>) {
    out.span_start = b.span_start;
    out.span_keys = b.span_keys;
  }
  out.rows = b.rows;
  out.values = b.values;
  return out;
}

}  // namespace

StoragePtr column_storage_clone(const ColumnStorage& storage) {
  return std::visit(
      Overloaded{
          [&](const MaterializedScalars& b) { return make_storage(MaterializedScalars{b.values}); },
          [](const I64Buffer& b) { return make_storage(I64Buffer{.data = b.data}); },
          [](const I64SharedVecWindow& b) {
            return make_storage(I64SharedVecWindow{.offset = b.offset, .length = b.length, .data = b.data});
          },
          [](const I64Window& b) {
            return make_storage(I64Window{.kind = b.kind, .offset = b.offset, .length = b.length, .data = b.data});
          },
          [](const I64Strided& b) {
            return make_storage(I64Strided{
                .kind = b.kind, .data = b.data, .start = b.start, .step = b.step, .length = b.length});
          },
          [](const ConcatI64Slices& b) {
            ConcatI64Slices out{.pieces = b.pieces, .total = b.total};
            if (const auto* typed = b.typed.get()) out.typed.set(*typed);
            return make_storage(std::move(out));
          },
          [](const I64SharedVec& b) { return make_storage(I64SharedVec{.data = b.data}); },
          [](const DatetimeBuffer& b) { return make_storage(DatetimeBuffer{.data = b.data}); },
          [](const DatetimeSharedVec& b) { return make_storage(DatetimeSharedVec{.data = b.data}); },
          [](const TimedeltaSharedVec& b) { return make_storage(TimedeltaSharedVec{.data = b.data}); },
          [](const PeriodSharedVec& b) {
            return make_storage(PeriodSharedVec{.freq = b.freq, .ordinals = b.ordinals});
          },
          [](const CategoricalCodes& b) {
            return make_storage(CategoricalCodes{.codes = b.codes, .categories = b.categories, .scalars = b.scalars});
          },
          [](const DatetimeNullableVec& b) {
            return make_storage(DatetimeNullableVec{.validity = b.validity, .data = b.data});
          },
          [](const TimedeltaNullableVec& b) {
            return make_storage(TimedeltaNullableVec{.validity = b.validity, .data = b.data});
          },
          [](const PeriodNullableVec& b) {
            return make_storage(PeriodNullableVec{
                .freq = b.freq, .missing_freq = b.missing_freq, .validity = b.validity, .ordinals = b.ordinals});
          },
          [](const F64Buffer& b) {
            const FiniteHint hint = finite_hint_of(b.finite);
            return b.nan_free == 1 ? f64_buffer_storage(b.data, hint) : f64_buffer_storage_maybe_nan(b.data, hint);
          },
          [](const F64SharedVec& b) {
            return make_storage(F64SharedVec{.finite = finite_hint_cell(finite_hint_of(b.finite)), .data = b.data});
          },
          [](const ConcatF64Slices& b) {
            return make_storage(ConcatF64Slices{
                .pieces = b.pieces, .finite = finite_hint_cell(finite_hint_of(b.finite)), .total = b.total});
          },
          [](const F64Window& b) {
            return make_storage(F64Window{.offset = b.offset,
                                          .length = b.length,
                                          .finite = finite_hint_cell(finite_hint_of(b.finite)),
                                          .whole = b.whole,
                                          .data = b.data});
          },
          [](const F64WeightedSum& b) {
            return make_storage(F64WeightedSum{.columns = b.columns, .weights = b.weights, .rows = b.rows});
          },
          [](const MatrixColumn& b) {
            return make_storage(MatrixColumn{.column = b.column, .stride = b.stride, .input = b.input});
          },
          [](const RowAcrossColumns& b) { return make_storage(RowAcrossColumns{.row = b.row, .slices = b.slices}); },
          [](const F64FillMissing& b) {
            return make_storage(F64FillMissing{
                .rows = b.rows, .primary = b.primary, .fallback = b.fallback, .primary_words = b.primary_words});
          },
          [](const F64Strided& b) {
            return make_storage(F64Strided{.start = b.start, .step = b.step, .length = b.length, .data = b.data});
          },
          [](const F64Gather& b) {
            return make_storage(F64Gather{.base = b.base,
                                          .finite = finite_hint_cell(finite_hint_of(b.finite)),
                                          .data = b.data,
                                          .positions = b.positions});
          },
          [](const F64NullableVec& b) {
            return make_storage(
                F64NullableVec{.offset = b.offset, .length = b.length, .data = b.data, .validity = b.validity});
          },
          [](const I64NullableVec& b) { return make_storage(I64NullableVec{.validity = b.validity, .data = b.data}); },
          [](const BoolNullableBytes& b) {
            return make_storage(BoolNullableBytes{.validity = b.validity, .data = b.data});
          },
          [](const BoolBuffer& b) { return make_storage(BoolBuffer{.data = b.data}); },
          [](const BoolShifted& b) {
            return make_storage(BoolShifted{.fill = b.fill, .shift = b.shift, .length = b.length, .data = b.data});
          },
          [](const BoolStrided& b) {
            return make_storage(BoolStrided{.start = b.start, .step = b.step, .length = b.length, .data = b.data});
          },
          [](const Utf8Buffer& b) {
            return make_storage(Utf8Buffer{.bytes = b.bytes, .offsets = b.offsets, .facts = b.facts});
          },
          [](const Utf8HexSequence& b) {
            return make_storage(
                Utf8HexSequence{.start = b.start, .digits = b.digits, .rows = b.rows, .prefix = b.prefix});
          },
          [](const Utf8NullableBuffer& b) {
            return make_storage(Utf8NullableBuffer{
                .null_kind = b.null_kind, .bytes = b.bytes, .offsets = b.offsets, .validity = b.validity});
          },
          [](const ScalarsTakeOrNull& b) {
            return make_storage(
                ScalarsTakeOrNull{.null_kind = b.null_kind, .source = b.source, .positions = b.positions});
          },
          [](const ScalarsPadded& b) {
            return make_storage(ScalarsPadded{.null_kind = b.null_kind,
                                              .window_len = b.window_len,
                                              .source_offset = b.source_offset,
                                              .leading = b.leading,
                                              .trailing = b.trailing,
                                              .source = b.source});
          },
          [](const RepeatRuns& b) { return make_storage(RepeatRuns{.rows = b.rows, .runs = b.runs}); },
          [](const RepeatValues& b) {
            return make_storage(RepeatValues{.rows = b.rows, .counts = b.counts, .values = b.values});
          },
          [](const RepeatedSlicesI64& b) {
            return make_storage(RepeatedSlicesI64{.rows = b.rows, .slices = b.slices, .source = b.source});
          },
          [](const RepeatValuesF64& b) {
            return make_storage(RepeatValuesF64{.rows = b.rows, .counts = b.counts, .values = b.values});
          },
          [](const RepeatedSlicesF64& b) {
            return make_storage(RepeatedSlicesF64{.rows = b.rows, .slices = b.slices, .source = b.source});
          },
          [](const I64NullableSliceRuns& b) {
            return make_storage(I64NullableSliceRuns{.rows = b.rows, .runs = b.runs, .values = b.values});
          },
          [](const F64NullableSliceRuns& b) {
            return make_storage(F64NullableSliceRuns{.rows = b.rows, .runs = b.runs, .values = b.values});
          },
          [](const F64NullableRepeatValues& b) {
            return make_storage(
                F64NullableRepeatValues{.rows = b.rows, .valid = b.valid, .counts = b.counts, .values = b.values});
          },
          [](const F64NullablePositionRuns& b) {
            return make_storage(F64NullablePositionRuns{
                .rows = b.rows, .runs = b.runs, .positions = b.positions, .values = b.values});
          },
          [](const DenseCycleOuterRight& b) { return make_storage(dense_cycle_payload_clone(b)); },
          [](const DenseCycleOuterLeft& b) { return make_storage(dense_cycle_payload_clone(b)); },
          [](const DenseCycleLeftRepeat& b) { return make_storage(dense_cycle_payload_clone(b)); },
          [](const DenseCycleLeftRepeatView& b) { return make_storage(dense_cycle_payload_clone(b)); },
          [](const DenseCycleRightByKey& b) { return make_storage(dense_cycle_payload_clone(b)); },
          [](const DenseCycleRightByKeyView& b) { return make_storage(dense_cycle_payload_clone(b)); },
          [](const F64NullableGatherRepeat& b) {
            return make_storage(F64NullableGatherRepeat{.rows = b.rows,
                                                        .positions = b.positions,
                                                        .valid = b.valid,
                                                        .counts = b.counts,
                                                        .values = b.values});
          },
          [](const Utf8Window& b) {
            return make_storage(
                Utf8Window{.offset = b.offset, .length = b.length, .bytes = b.bytes, .offsets = b.offsets});
          },
      },
      storage.backing);
}

StoragePtr materialized_scalars_storage(std::vector<Scalar> values) {
  return make_storage(MaterializedScalars{share_vec(std::move(values))});
}

StoragePtr f64_buffer_storage(SharedBuf<double> data, FiniteHint hint) {
  return make_storage(F64Buffer{.nan_free = 1, .finite = finite_hint_cell(hint), .data = std::move(data)});
}

StoragePtr f64_buffer_storage_maybe_nan(SharedBuf<double> data, FiniteHint hint) {
  return make_storage(F64Buffer{.nan_free = 0, .finite = finite_hint_cell(hint), .data = std::move(data)});
}

StoragePtr f64_window_storage(SharedBuf<double> data, std::uint64_t offset, std::uint64_t length,
                              FiniteHint hint) {
  return make_storage(
      F64Window{.offset = offset, .length = length, .finite = finite_hint_cell(hint), .data = std::move(data)});
}

}  // namespace qv::columnar
