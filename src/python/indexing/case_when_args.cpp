#include "python/indexing/case_when_args.h"

#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"
#include "python/module/objects.h"
#include "types/scalar.h"

namespace qv::py {

namespace {
namespace case_when_args_local {

// Texts and bytes iterate, but an operand of either is one value.
bool iterable_operand(nb::handle obj) {
  if (PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr())) return false;
  if (PyTuple_Check(obj.ptr())) return false;
  return nb::hasattr(obj, "__iter__");
}

frame::Series series_from_values(const frame::Series& target, std::vector<types::Scalar> values) {
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return with_engine_errors(
      [&] { return frame::series_new(target.name, frame::index_clone(target.index), std::move(column)); });
}

}  // namespace case_when_args_local
}  // namespace

frame::Series case_when_operand(const frame::Series& target, nb::handle operand) {
  using namespace case_when_args_local;
  nb::object value = nb::borrow(operand);
  if (PyCallable_Check(value.ptr())) value = call_with_new_series(frame::series_clone(target), value);
  if (auto* series = downcast<PySeries>(value)) {
    auto ref = borrow_shared(*series, value);
    return frame::series_clone(ref->value);
  }
  std::vector<types::Scalar> values;
  if (!iterable_operand(value)) {
    const types::Scalar one = py_to_engine_scalar(value);
    values.assign(index::index_len(target.index), one);
  } else {
    for (nb::handle item : value) values.push_back(py_to_engine_scalar(item));
  }
  return series_from_values(target, std::move(values));
}

}  // namespace qv::py
