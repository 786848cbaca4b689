#include "frame/model/lazy_transpose.h"

#include <algorithm>

#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/parallel/env_knobs.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

namespace qv::frame {

using columnar::SharedBuf;
using types::DTypeKind;

namespace {

bool certified_dtype(const types::DType& d) {
  switch (d.kind()) {
    case DTypeKind::Bool:
    case DTypeKind::Int64:
    case DTypeKind::Float64:
    case DTypeKind::Utf8:
    case DTypeKind::Timedelta64:
      return true;
    case DTypeKind::Datetime64:
      return !d.tz().has_value();
    default:
      return false;
  }
}

std::uint64_t page_size(const TransposePlan& plan, std::uint64_t g, std::uint64_t len) {
  const std::uint64_t start = g * len;
  return std::min(plan.count - start, len);
}

void check_row(const Column& c, std::uint64_t r) {
  QV_CHECK(r < columnar::column_len(c), "transpose source row out of bounds");
}

columnar::ValidityMask mask_from_bytes(std::span<const std::uint8_t> valid) {
  columnar::ValidityMask mask = columnar::validity_new_all_valid(valid.size());
  for (std::uint64_t i = 0; i < valid.size(); ++i)
    if (!valid[i]) columnar::validity_set(mask, i, false);
  return mask;
}

}  // namespace

PlanPtr transpose_plan_new(types::DType dtype, std::vector<Column> sources, std::uint64_t count) {
  QV_CHECK(certified_dtype(dtype), "transpose plan dtype must be a certified dense dtype");
  auto plan = std::make_shared<TransposePlan>();
  plan->dtype = std::move(dtype);
  plan->source_count = sources.size();
  plan->count = count;
  plan->sources = std::make_shared<const std::vector<Column>>(std::move(sources));
  return plan;
}

std::uint64_t parse_transpose_page_len(std::optional<std::string_view> raw) {
  const std::uint64_t v = columnar::parse_env_u64(raw, 256);
  return v == 0 ? 256 : v;
}

std::uint64_t read_transpose_page_env() {
  static const std::uint64_t len = parse_transpose_page_len(columnar::read_env_utf8("QV_LAZY_TRANSPOSE_PAGE_LEN"));
  return len;
}

std::uint64_t transpose_page_count(const TransposePlan& plan) {
  const std::uint64_t len = read_transpose_page_env();
  return plan.count / len + (plan.count % len != 0 ? 1 : 0);
}

std::shared_ptr<PageCells> new_column_page_cells(const TransposePlan& plan) {
  return std::make_shared<PageCells>(transpose_page_count(plan));
}

std::shared_ptr<DenseBlockCells> new_dense_block_cells(const TransposePlan& plan) {
  return std::make_shared<DenseBlockCells>(transpose_page_count(plan));
}

std::vector<std::uint8_t> transpose_gather_bool(std::span<const Column> sources, std::uint64_t r) {
  std::vector<std::uint8_t> out;
  out.reserve(sources.size());
  for (const Column& c : sources) {
    auto s = columnar::column_bool_slice(c);
    QV_CHECK(s && columnar::validity_all_valid(c.validity()), "certified Bool transpose source");
    QV_CHECK(r < s->size(), "transpose source row out of bounds");
    out.push_back((*s)[r]);
  }
  return out;
}

void transpose_gather_int64(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out,
                            std::vector<std::uint8_t>& valid) {
  for (const Column& c : sources) {
    auto s = columnar::column_i64_with_validity(c);
    QV_CHECK(s.has_value(), "certified Int64 transpose source");
    QV_CHECK(r < s->values.size(), "transpose source row out of bounds");
    const bool ok = columnar::validity_is_valid(*s->validity, r);
    out.push_back(ok ? s->values[r] : 0);
    valid.push_back(ok ? 1 : 0);
  }
}

void transpose_gather_float64(std::span<const Column> sources, std::uint64_t r, std::vector<double>& out,
                              std::vector<std::uint8_t>& valid) {
  for (const Column& c : sources) {
    auto s = columnar::column_f64_with_validity(c);
    if (!s) {
      // Int64 sources of a Float64 plan are read as floats.
      auto i = columnar::column_i64_with_validity(c);
      QV_CHECK(i.has_value(), "certified nullable Float64 transpose source");
      QV_CHECK(r < i->values.size(), "transpose source row out of bounds");
      const bool ok = columnar::validity_is_valid(*i->validity, r);
      out.push_back(ok ? static_cast<double>(i->values[r]) : __builtin_nan(""));
      valid.push_back(ok ? 1 : 0);
      continue;
    }
    QV_CHECK(r < s->values.size(), "transpose source row out of bounds");
    const double x = s->values[r];
    const bool ok = columnar::validity_is_valid(*s->validity, r) || x != x;
    out.push_back(ok ? x : __builtin_nan(""));
    valid.push_back(ok ? 1 : 0);
  }
}

namespace {

template <bool kDatetime>
void gather_ns(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out) {
  for (const Column& c : sources) {
    check_row(c, r);
    auto s = kDatetime ? columnar::column_datetime_i64_slice(c) : columnar::column_timedelta_i64_slice(c);
    if (s && r < s->size()) {
      out.push_back((*s)[r]);
      continue;
    }
    const types::Scalar* v = columnar::column_value_at(c, r);
    if constexpr (kDatetime) {
      QV_CHECK(v && v->is(types::ScalarTag::Datetime64),
               "internal error: entered unreachable code: certified all-valid Datetime64 transpose source");
      out.push_back(v->as_datetime_ns());
    } else {
      QV_CHECK(v && v->is(types::ScalarTag::Timedelta64),
               "internal error: entered unreachable code: certified all-valid Timedelta64 transpose source");
      out.push_back(v->as_timedelta_ns());
    }
  }
}

}  // namespace

void transpose_gather_datetime(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out) {
  gather_ns<true>(sources, r, out);
}
void transpose_gather_timedelta(std::span<const Column> sources, std::uint64_t r, std::vector<std::int64_t>& out) {
  gather_ns<false>(sources, r, out);
}

SharedBuf<double> transpose_dense_block(const TransposePlan& plan, std::uint64_t g) {
  if (!plan.dtype.is(DTypeKind::Float64)) return nullptr;
  const std::uint64_t len = read_transpose_page_env();
  const std::uint64_t start = g * len;
  const std::uint64_t size = page_size(plan, g, len);
  const std::uint64_t n = plan.source_count;
  // Each source as floats or integers; any other source leaves the page per column.
  std::vector<std::span<const double>> floats(n);
  std::vector<std::span<const std::int64_t>> ints(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    const Column& c = (*plan.sources)[j];
    if (!columnar::validity_all_valid(c.validity())) return nullptr;
    if (c.dtype().is(DTypeKind::Float64)) {
      auto s = columnar::column_f64_slice(c);
      if (!s || s->size() < start + size) return nullptr;
      floats[j] = *s;
    } else if (c.dtype().is(DTypeKind::Int64)) {
      auto s = columnar::column_i64_slice(c);
      if (!s || s->size() < start + size) return nullptr;
      ints[j] = *s;
    } else {
      return nullptr;
    }
  }
  std::vector<double> block(size * n);
  for (std::uint64_t j = 0; j < n; ++j) {
    double* out = block.data() + j;
    if (!floats[j].empty() || ints[j].empty()) {
      const double* src = floats[j].data() + start;
      for (std::uint64_t i = 0; i < size; ++i) out[i * n] = src[i];
    } else {
      const std::int64_t* src = ints[j].data() + start;
      for (std::uint64_t i = 0; i < size; ++i) out[i * n] = static_cast<double>(src[i]);
    }
  }
  return columnar::share_vec(std::move(block));
}

Column transpose_build_column(const TransposePlan& plan, std::uint64_t p) {
  QV_CHECK(p < plan.count, "transpose column position out of bounds");
  const std::span<const Column> src(*plan.sources);
  const std::uint64_t n = plan.source_count;
  switch (plan.dtype.kind()) {
    case DTypeKind::Bool:
      return columnar::column_from_bool_vec(transpose_gather_bool(src, p));
    case DTypeKind::Int64: {
      std::vector<std::int64_t> v;
      std::vector<std::uint8_t> ok;
      v.reserve(n);
      ok.reserve(n);
      transpose_gather_int64(src, p, v, ok);
      if (std::all_of(ok.begin(), ok.end(), [](std::uint8_t b) { return b != 0; }))
        return columnar::column_from_i64_vec(std::move(v));
      std::vector<types::Scalar> scalars;
      scalars.reserve(n);
      for (std::uint64_t j = 0; j < n; ++j)
        scalars.push_back(ok[j] ? types::Scalar::int64(v[j]) : types::Scalar::null());
      return columnar::column_new(plan.dtype, std::move(scalars));
    }
    case DTypeKind::Float64: {
      std::vector<double> v;
      std::vector<std::uint8_t> ok;
      v.reserve(n);
      ok.reserve(n);
      transpose_gather_float64(src, p, v, ok);
      auto mask = mask_from_bytes(ok);
      return columnar::column_from_f64_vec_with_validity(std::move(v), std::move(mask));
    }
    case DTypeKind::Datetime64: {
      std::vector<std::int64_t> v;
      v.reserve(n);
      transpose_gather_datetime(src, p, v);
      return columnar::column_from_datetime_vec(std::move(v));
    }
    case DTypeKind::Timedelta64: {
      std::vector<std::int64_t> v;
      v.reserve(n);
      transpose_gather_timedelta(src, p, v);
      auto len = v.size();
      return columnar::column_from_timedelta_vec_with_validity(std::move(v), columnar::validity_new_all_valid(len));
    }
    default: {
      // Utf8: text rows are copied through their values.
      std::vector<types::Scalar> scalars;
      scalars.reserve(n);
      for (const Column& c : src) {
        auto v = columnar::column_scalar_at(c, p);
        QV_CHECK(v.has_value(), "transpose source row out of bounds");
        scalars.push_back(std::move(*v));
      }
      return columnar::column_new(plan.dtype, std::move(scalars));
    }
  }
}

const Column& transpose_plan_column(const TransposePlan& plan, std::uint64_t p) {
  QV_CHECK(p < plan.count, "transpose column position out of bounds");
  const std::uint64_t len = read_transpose_page_env();
  const std::uint64_t g = p / len;
  const std::uint64_t o = p % len;
  const auto& pages = plan.column_pages.get_or_init([&] { return new_column_page_cells(plan); });
  const PageContent& page = (*pages)[g].get_or_init([&]() -> PageContent {
    const auto& blocks = plan.dense_blocks.get_or_init([&] { return new_dense_block_cells(plan); });
    const SharedBuf<double>& block = (*blocks)[g].get_or_init([&] { return transpose_dense_block(plan, g); });
    const std::uint64_t size = page_size(plan, g, len);
    if (block) {
      BuiltPage built;
      built.columns.reserve(size);
      for (std::uint64_t i = 0; i < size; ++i)
        built.columns.push_back(columnar::column_f64_window(block, i * plan.source_count, plan.source_count, {}));
      return built;
    }
    return CellPage{std::make_shared<std::vector<OnceCell<Column>>>(size)};
  });
  if (const auto* built = std::get_if<BuiltPage>(&page)) return built->columns[o];
  const auto& cells = *std::get<CellPage>(page).cells;
  return cells[o].get_or_init([&] { return transpose_build_column(plan, p); });
}

std::vector<Column> transpose_all_columns(const TransposePlan& plan) {
  std::vector<Column> out;
  out.reserve(plan.count);
  const std::uint64_t len = read_transpose_page_env();
  const std::shared_ptr<PageCells>* pages = plan.column_pages.get();
  for (std::uint64_t p = 0; p < plan.count; ++p) {
    const Column* cached = nullptr;
    if (pages) {
      if (const PageContent* page = (**pages)[p / len].get()) {
        if (const auto* built = std::get_if<BuiltPage>(page)) {
          cached = &built->columns[p % len];
        } else if (const Column* c = (*std::get<CellPage>(*page).cells)[p % len].get()) {
          cached = c;
        }
      }
    }
    out.push_back(cached ? *cached : transpose_build_column(plan, p));
  }
  return out;
}

}  // namespace qv::frame
