// DataFrame sum, prod, product, mean, median, min and max.
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/objects.h"
#include "python/reductions/frame_chain.h"

namespace qv::py {

namespace {
namespace frame_reduce_methods_local {

enum class Driver : std::uint8_t { Sum, Prod, Mean, Median, Min, Max };

struct Method {
  const char* name;
  std::string_view op;  // the name every message and inner call uses
  Driver driver;
  bool min_count;       // takes min_count
  bool min_count_none;  // None stands for 0
  const char* sig;
};

constexpr Method kMethods[] = {
    {"sum", "sum", Driver::Sum, true, false,
     "def sum(self, axis=..., skipna=True, numeric_only=False, min_count=0, **kwargs)"},
    {"prod", "prod", Driver::Prod, true, true,
     "def prod(self, axis=..., skipna=True, numeric_only=False, min_count=0, **kwargs)"},
    {"product", "prod", Driver::Prod, true, true,
     "def product(self, axis=..., skipna=True, numeric_only=False, min_count=0, **kwargs)"},
    {"mean", "mean", Driver::Mean, false, false, "def mean(self, axis=..., skipna=True, numeric_only=False, **kwargs)"},
    {"median", "median", Driver::Median, false, false,
     "def median(self, axis=..., skipna=True, numeric_only=False, **kwargs)"},
    {"min", "min", Driver::Min, false, false, "def min(self, axis=..., skipna=True, numeric_only=False, **kwargs)"},
    {"max", "max", Driver::Max, false, false, "def max(self, axis=..., skipna=True, numeric_only=False, **kwargs)"},
};

template <std::size_t I>
nb::object method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  constexpr Method m = kMethods[I];
  static const Signature sig = m.min_count ? Signature(m.op, {pos("axis"), pos("skipna"), pos("numeric_only"),
                                                              pos("min_count")},
                                                       false, true)
                                           : Signature(m.op, {pos("axis"), pos("skipna"), pos("numeric_only")},
                                                       false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  std::uint64_t min_count = 0;
  if (m.min_count && a.given(3)) {
    min_count = m.min_count_none ? arg_opt_count(a[3], "min_count").value_or(0) : arg_count(a[3], "min_count");
  }
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& frame = ref->value;
  const nb::handle axis = a.given(0) ? a[0] : nb::handle();
  const nb::handle extra = a.extra_kwargs;
  switch (m.driver) {
    case Driver::Sum: return reduce_frame_sum(frame, axis, skipna, numeric_only, min_count, extra);
    case Driver::Prod: return reduce_frame_prod(frame, axis, skipna, numeric_only, min_count, extra);
    case Driver::Mean: return reduce_frame_mean(frame, axis, skipna, numeric_only, extra);
    case Driver::Median: return reduce_frame_median(frame, axis, skipna, numeric_only, extra);
    case Driver::Min: return reduce_frame_min(frame, axis, skipna, numeric_only, extra);
    case Driver::Max: return reduce_frame_max(frame, axis, skipna, numeric_only, extra);
  }
  return nb::none();
}

template <std::size_t... I>
void define_all(FrameClass& cls, std::index_sequence<I...>) {
  (cls.def(kMethods[I].name, &method<I>, nb::sig(kMethods[I].sig)), ...);
}

}  // namespace frame_reduce_methods_local
}  // namespace

void define_frame_reductions(FrameClass& cls) {
  using namespace frame_reduce_methods_local;
  define_all(cls, std::make_index_sequence<std::size(kMethods)>());
}

}  // namespace qv::py
