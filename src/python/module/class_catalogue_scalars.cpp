// Builders of the scalar classes (Timestamp .. NaTType) and their class attributes. Each
// builder is where its class's methods, properties and slots are defined.
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "python/module/class_catalogue.h"
#include "python/module/pickle_reduce.h"
#include "types/error.h"

namespace qv::py::catalogue {

namespace {

// The smallest 64-bit value is NaT, so the range ends one above it.
constexpr std::int64_t kMaxNs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinNs = -kMaxNs;

template <class T>
nb::handle build_scalar(ClassId id, const char* doc) {
  auto cls = start_class<T>(id, false, false, doc);
  return finish_class(cls, false);
}

PyTimestamp naive_timestamp(std::int64_t ns) {
  PyTimestamp t;
  t.value = ns;
  t.unit = StampUnit::ns;
  return t;
}

PyTimedelta timedelta_of(std::int64_t ns) {
  PyTimedelta t;
  t.value = ns;
  return t;
}

}  // namespace

nb::handle build_scalar_class(ClassId id) {
  switch (id) {
    case ClassId::Timestamp:
      return build_scalar<PyTimestamp>(id, QV_SIGNATURE_DOC("Timestamp(*args, **kwargs)"));
    case ClassId::Timedelta:
      return build_scalar<PyTimedelta>(id, QV_SIGNATURE_DOC("Timedelta(*args, **kwargs)"));
    case ClassId::Components: return build_scalar<PyComponents>(id, nullptr);
    case ClassId::Period:
      return build_scalar<PyPeriod>(id, QV_SIGNATURE_DOC("Period(*args, **kwargs)"));
    case ClassId::Interval:
      return build_scalar<PyInterval>(id,
                                      QV_SIGNATURE_DOC("Interval(left, right, closed=\"right\")"));
    case ClassId::DateOffset:
      return build_scalar<PyDateOffset>(
          id, QV_SIGNATURE_DOC(
                  "DateOffset(n=1, normalize=False, *, years=0, months=0, weeks=0, days=0, "
                  "hours=0, minutes=0, seconds=0, microseconds=0, nanoseconds=0, year=None, "
                  "month=None, day=None, hour=None, minute=None, second=None, "
                  "microsecond=None, nanosecond=None)"));
    case ClassId::NAType: {
      auto cls = start_class<PyNAType>(id, false, false, QV_SIGNATURE_DOC("NAType()"));
      // Calling the class makes a new, separate instance; NA itself is made once.
      cls.def(nb::init<>());
      cls.def("__reduce__", [](nb::handle self) { return na_reduce(self); });
      return finish_class(cls, false);
    }
    case ClassId::NaTType: {
      auto cls = start_class<PyNaTType>(id, false, false, QV_SIGNATURE_DOC("NaTType()"));
      cls.def(nb::init<>());
      cls.def("__reduce__", [](nb::handle self) { return nat_reduce(self); });
      return finish_class(cls, false);
    }
    default: break;
  }
  QV_PANIC(fmt::format("`{}` is not a scalar class", class_python_name(id)));
}

void store_class_attributes(ClassId id, nb::handle type) {
  switch (id) {
    case ClassId::Timestamp:
      nb::setattr(type, "max", new_object(naive_timestamp(kMaxNs)));
      nb::setattr(type, "min", new_object(naive_timestamp(kMinNs)));
      break;
    case ClassId::Timedelta:
      nb::setattr(type, "max", new_object(timedelta_of(kMaxNs)));
      nb::setattr(type, "min", new_object(timedelta_of(kMinNs)));
      break;
    default: break;
  }
}

}  // namespace qv::py::catalogue
