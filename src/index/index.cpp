#include "index/index.h"

#include <atomic>
#include <string_view>

#include "columnar/storage/storage_checks.h"
#include "index/index_internal.h"
#include "index/index_errors.h"
#include "types/error.h"

namespace qv::index {

namespace {

constexpr const char* kUnitRangeEnd = "validated Int64 unit range end";
constexpr const char* kAffineRangeEnd = "validated Int64 affine range end";
constexpr const char* kTwoRunLength = "validated two-run Int64 index length";
constexpr const char* kDatetimeRangeEnd = "validated Datetime64 affine range end";
constexpr const char* kStridedRangeEnd = "validated Int64 strided range end";
constexpr const char* kStridedInBounds = "strided Int64 index view within its values";
constexpr const char* kUtf8Valid = "contiguous utf8 index buffer is valid";
constexpr const char* kUtf8Offsets = "contiguous utf8 index offsets within the buffer";
constexpr const char* kSliceInBounds = "index slice view within its labels";
constexpr const char* kPositionInBounds = "index label position in bounds";

std::atomic<std::uint64_t> g_next_index_id{1};

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

using i128 = __int128;


// Value i of an arithmetic run, checked: i < len and the run was validated on build,
// so an overflow here is a broken invariant.
std::int64_t run_value(std::int64_t start, std::int64_t step, std::uint64_t i, const char* what) {
  const i128 value = static_cast<i128>(start) + static_cast<i128>(step) * static_cast<i128>(i);
  if (!fits_i64(value)) QV_PANIC(what);
  return static_cast<std::int64_t>(value);
}

// Appends a run by repeated addition, panicking with `what` on overflow.
template <class Make>
void append_run(LabelVec& out, std::int64_t start, std::int64_t step, std::uint64_t len, const char* what,
                Make make) {
  std::int64_t v = start;
  for (std::uint64_t i = 0; i < len; ++i) {
    if (i != 0 && __builtin_add_overflow(v, step, &v)) QV_PANIC(what);
    out.push_back(make(v));
  }
}

void append_run_values(std::vector<std::int64_t>& out, std::int64_t start, std::int64_t step, std::uint64_t len,
                       const char* what) {
  std::int64_t v = start;
  for (std::uint64_t i = 0; i < len; ++i) {
    if (i != 0 && __builtin_add_overflow(v, step, &v)) QV_PANIC(what);
    out.push_back(v);
  }
}

std::uint64_t two_run_len(const TwoRunSource& s) {
  std::uint64_t n = 0;
  if (__builtin_add_overflow(s.first.len, s.second.len, &n)) QV_PANIC(kTwoRunLength);
  return n;
}

std::uint64_t utf8_label_count(const Utf8BufferSource& s) {
  return s.offsets->empty() ? 0 : s.offsets->size() - 1;
}

std::string_view utf8_label_bytes(const Utf8BufferSource& s, std::uint64_t i) {
  const std::uint64_t begin = (*s.offsets)[i];
  const std::uint64_t end = (*s.offsets)[i + 1];
  if (begin > end || end > s.bytes->size()) QV_PANIC(kUtf8Offsets);
  const std::string_view text(s.bytes->data() + begin, end - begin);
  if (!columnar::utf8_valid(text)) QV_PANIC(kUtf8Valid);
  return text;
}

// Element index offset + i * stride of a strided view, checked against its values.
std::uint64_t strided_element(const StridedViewSource& s, std::uint64_t i) {
  std::uint64_t step = 0;
  std::uint64_t at = 0;
  if (__builtin_mul_overflow(i, s.stride, &step) || __builtin_add_overflow(s.offset, step, &at))
    QV_PANIC(kStridedRangeEnd);
  if (at >= s.values->size()) QV_PANIC(kStridedInBounds);
  return at;
}

std::span<const IndexLabel> slice_span(const SliceViewSource& s) {
  const std::uint64_t size = s.labels->size();
  if (s.offset > size || s.len > size - s.offset) QV_PANIC(kSliceInBounds);
  return std::span<const IndexLabel>(s.labels->data() + s.offset, s.len);
}

std::shared_ptr<qv::OnceCell<SharedLabels>> empty_materialised() {
  return std::make_shared<qv::OnceCell<SharedLabels>>();
}

}  // namespace

// ---- IndexLabels ----

IndexLabels::IndexLabels(LabelSource source) : source_(std::move(source)), materialised_(empty_materialised()) {}

IndexLabels IndexLabels::from_labels(LabelVec labels) {
  IndexLabels out(LabelArraySource{});
  out.materialised_->set(std::make_shared<const LabelVec>(std::move(labels)));
  return out;
}

IndexLabels IndexLabels::from_int64_values(std::vector<std::int64_t> values) {
  return from_shared_int64_values(columnar::share_vec(std::move(values)));
}

IndexLabels IndexLabels::from_shared_int64_values(SharedI64 values) {
  QV_CHECK(values != nullptr, "typed index values are present");
  IndexLabels out(TypedValuesSource{});
  out.typed_.set(std::move(values));
  return out;
}

bool IndexLabels::is_int64_source() const {
  return std::holds_alternative<UnitRangeSource>(source_) || std::holds_alternative<AffineRangeSource>(source_) ||
         std::holds_alternative<TwoRunSource>(source_) || std::holds_alternative<StridedViewSource>(source_) ||
         std::holds_alternative<TypedValuesSource>(source_);
}

std::uint64_t IndexLabels::len() const {
  return std::visit(Overload{
                        [](const SliceViewSource& s) { return s.len; },
                        [](const UnitRangeSource& s) { return s.len; },
                        [](const AffineRangeSource& s) { return s.len; },
                        [](const TwoRunSource& s) { return two_run_len(s); },
                        [](const StridedViewSource& s) { return s.count; },
                        [](const DatetimeRangeSource& s) { return s.len; },
                        [](const Utf8BufferSource& s) { return utf8_label_count(s); },
                        [this](const auto&) -> std::uint64_t {
                          if (const SharedI64* typed = typed_.get(); typed && *typed) return (*typed)->size();
                          return static_cast<std::uint64_t>(values().size());
                        },
                    },
                    source_);
}

SharedLabels IndexLabels::materialise() const {
  const std::uint64_t n = len();
  check_index_output_size(n, sizeof(IndexLabel));
  auto out = std::make_shared<LabelVec>();
  out->reserve(n);
  std::visit(Overload{
                 [&](const UnitRangeSource& s) {
                   append_run(*out, s.start, 1, s.len, kUnitRangeEnd, IndexLabel::int64);
                 },
                 [&](const AffineRangeSource& s) {
                   append_run(*out, s.start, s.step, s.len, kAffineRangeEnd, IndexLabel::int64);
                 },
                 [&](const TwoRunSource& s) {
                   append_run(*out, s.first.start, s.first.step, s.first.len, kAffineRangeEnd, IndexLabel::int64);
                   append_run(*out, s.second.start, s.second.step, s.second.len, kAffineRangeEnd, IndexLabel::int64);
                 },
                 [&](const Utf8BufferSource& s) {
                   for (std::uint64_t i = 0; i < n; ++i)
                     out->push_back(IndexLabel::utf8(std::string(utf8_label_bytes(s, i))));
                 },
                 [&](const DatetimeRangeSource& s) {
                   append_run(*out, s.start, s.step, s.len, kDatetimeRangeEnd, IndexLabel::datetime64);
                 },
                 [&](const StridedViewSource& s) {
                   for (std::uint64_t i = 0; i < s.count; ++i)
                     out->push_back(IndexLabel::int64((*s.values)[strided_element(s, i)]));
                 },
                 [&](const TypedValuesSource&) {
                   const SharedI64* typed = typed_.get();
                   if (typed == nullptr || !*typed) QV_PANIC("lazy index labels require a typed or range backing");
                   for (const std::int64_t v : **typed) out->push_back(IndexLabel::int64(v));
                 },
                 [&](const auto&) { QV_PANIC("lazy index labels require a typed or range backing"); },
             },
             source_);
  return out;
}

std::span<const IndexLabel> IndexLabels::values() const {
  if (const auto* s = std::get_if<SliceViewSource>(&source_)) return slice_span(*s);
  const SharedLabels& labels = materialised_->get_or_init([this] { return materialise(); });
  return std::span<const IndexLabel>(*labels);
}

std::optional<std::span<const IndexLabel>> IndexLabels::values_if_available() const {
  if (const auto* s = std::get_if<SliceViewSource>(&source_)) return slice_span(*s);
  if (const SharedLabels* labels = materialised_->get()) return std::span<const IndexLabel>(**labels);
  return std::nullopt;
}

SharedLabels IndexLabels::materialised_if_built() const {
  if (const SharedLabels* labels = materialised_->get()) return *labels;
  return nullptr;
}

SharedI64 IndexLabels::compute_int64_values() const {
  // All-Int64 labels give their values; any other label gives none.
  const auto from_labels = [](std::span<const IndexLabel> labels) -> SharedI64 {
    std::vector<std::int64_t> out;
    out.reserve(labels.size());
    for (const IndexLabel& l : labels) {
      if (!l.is(IndexLabelKind::Int64)) return nullptr;
      out.push_back(l.as_int64());
    }
    return columnar::share_vec(std::move(out));
  };
  const auto sized = [](std::uint64_t n) {
    check_index_output_size(n, sizeof(std::int64_t));
    std::vector<std::int64_t> out;
    out.reserve(n);
    return out;
  };
  return std::visit(Overload{
                        [&](const UnitRangeSource& s) -> SharedI64 {
                          auto out = sized(s.len);
                          append_run_values(out, s.start, 1, s.len, kUnitRangeEnd);
                          return columnar::share_vec(std::move(out));
                        },
                        [&](const AffineRangeSource& s) -> SharedI64 {
                          auto out = sized(s.len);
                          append_run_values(out, s.start, s.step, s.len, kAffineRangeEnd);
                          return columnar::share_vec(std::move(out));
                        },
                        [&](const TwoRunSource& s) -> SharedI64 {
                          auto out = sized(two_run_len(s));
                          append_run_values(out, s.first.start, s.first.step, s.first.len, kAffineRangeEnd);
                          append_run_values(out, s.second.start, s.second.step, s.second.len, kAffineRangeEnd);
                          return columnar::share_vec(std::move(out));
                        },
                        [&](const StridedViewSource& s) -> SharedI64 {
                          auto out = sized(s.count);
                          for (std::uint64_t i = 0; i < s.count; ++i) out.push_back((*s.values)[strided_element(s, i)]);
                          return columnar::share_vec(std::move(out));
                        },
                        [&](const SliceViewSource& s) -> SharedI64 { return from_labels(slice_span(s)); },
                        [&](const LabelArraySource&) -> SharedI64 { return from_labels(values()); },
                        [](const auto&) -> SharedI64 { return nullptr; },
                    },
                    source_);
}

SharedI64 IndexLabels::int64_values() const {
  return typed_.get_or_init([this] { return compute_int64_values(); });
}

std::optional<SharedI64> IndexLabels::int64_values_if_built() const {
  if (const SharedI64* typed = typed_.get()) return *typed;
  return std::nullopt;
}

IndexLabel IndexLabels::label_at(std::uint64_t i) const {
  if (i >= len()) QV_PANIC(kPositionInBounds);
  return std::visit(Overload{
                        [&](const UnitRangeSource& s) { return IndexLabel::int64(run_value(s.start, 1, i, kUnitRangeEnd)); },
                        [&](const AffineRangeSource& s) {
                          return IndexLabel::int64(run_value(s.start, s.step, i, kAffineRangeEnd));
                        },
                        [&](const DatetimeRangeSource& s) {
                          return IndexLabel::datetime64(run_value(s.start, s.step, i, kDatetimeRangeEnd));
                        },
                        [&](const TwoRunSource& s) {
                          const AffineRun& run = i < s.first.len ? s.first : s.second;
                          const std::uint64_t at = i < s.first.len ? i : i - s.first.len;
                          return IndexLabel::int64(run_value(run.start, run.step, at, kAffineRangeEnd));
                        },
                        [&](const StridedViewSource& s) { return IndexLabel::int64((*s.values)[strided_element(s, i)]); },
                        [&](const Utf8BufferSource& s) { return IndexLabel::utf8(std::string(utf8_label_bytes(s, i))); },
                        [&](const TypedValuesSource&) { return IndexLabel::int64((*int64_values())[i]); },
                        [&](const auto&) { return values()[i]; },
                    },
                    source_);
}

// ---- storage builders ----

std::optional<IndexLabels> affine_int64_run_storage(AffineRun run) {
  if (run.len > 1 && (run.step == 0 || !fits_i64(static_cast<i128>(run.start) + static_cast<i128>(run.step) * (run.len - 1))))
    return std::nullopt;
  if (run.step == 1) return IndexLabels(UnitRangeSource{run.start, run.len});
  return IndexLabels(AffineRangeSource{run.start, run.step, run.len});
}

std::optional<IndexLabels> affine_int64_storage(std::int64_t start, std::int64_t step, std::int64_t count) {
  if (count < 0) return std::nullopt;
  return affine_int64_run_storage(AffineRun{start, step, static_cast<std::uint64_t>(count)});
}

std::optional<IndexLabels> datetime_range_storage(std::int64_t start, std::int64_t step, std::int64_t count) {
  if (count < 0 || (count > 1 && (step == 0 || !fits_i64(static_cast<i128>(start) + static_cast<i128>(step) * (count - 1)))))
    return std::nullopt;
  return IndexLabels(DatetimeRangeSource{start, step, static_cast<std::uint64_t>(count)});
}

std::optional<IndexLabels> strided_view_storage(SharedI64 values, std::uint64_t offset, std::uint64_t stride,
                                                std::uint64_t count) {
  if (values == nullptr || (stride == 0 && count > 1)) return std::nullopt;
  if (count > 0) {
    std::uint64_t span = 0;
    std::uint64_t last = 0;
    if (__builtin_mul_overflow(stride, count - 1, &span) || __builtin_add_overflow(offset, span, &last) ||
        last >= values->size())
      return std::nullopt;
  }
  return IndexLabels(StridedViewSource{std::move(values), offset, stride, count});
}

std::optional<IndexLabels> two_run_int64_storage(AffineRun first, AffineRun second) {
  std::uint64_t total = 0;
  if (__builtin_add_overflow(first.len, second.len, &total)) return std::nullopt;
  if (!affine_int64_run_storage(first) || !affine_int64_run_storage(second)) return std::nullopt;
  return IndexLabels(TwoRunSource{first, second});
}

IndexLabels utf8_buffer_storage(SharedBuf<char> bytes, SharedBuf<std::uint64_t> offsets) {
  QV_CHECK(bytes != nullptr && offsets != nullptr, "contiguous utf8 index buffers are present");
  return IndexLabels(Utf8BufferSource{std::move(bytes), std::move(offsets)});
}

std::optional<IndexLabels> slice_view_storage(SharedLabels labels, std::uint64_t offset, std::uint64_t len) {
  if (labels == nullptr || offset > labels->size() || len > labels->size() - offset) return std::nullopt;
  return IndexLabels(SliceViewSource{std::move(labels), offset, len});
}

// ---- the record ----

std::uint64_t next_index_id() { return g_next_index_id.fetch_add(1, std::memory_order_relaxed); }

Index::Index(IndexLabels labels)
    : labels_(std::move(labels)), monotonic_(std::make_shared<const MonotonicFlags>()), id_(next_index_id()) {}

Index index_new(LabelVec labels) { return Index(IndexLabels::from_labels(std::move(labels))); }

Index index_clone_without_row_multiindex(const Index& index) {
  Index out = index;
  out.set_row_multiindex(nullptr);
  return out;
}

LabelPositionMap index_label_first_positions(const Index& index) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  LabelPositionMap map;
  map.reserve(labels.size());
  for (std::uint64_t i = 0; i < labels.size(); ++i) map.try_emplace(labels[i], i);
  return map;
}

}  // namespace qv::index
