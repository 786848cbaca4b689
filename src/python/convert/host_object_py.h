// HostObject over a Python object: the engine compares, orders, hashes and prints Python
// values held in object columns and labels through these operations.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include <nanobind/nanobind.h>

#include "types/host_object.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// One owned strong reference to a Python object. Every operation takes the interpreter lock
// itself (it may already be held) and leaves no Python error set.
class PyHostObject final : public types::HostObject {
 public:
  // Takes a new reference; the caller holds the interpreter lock.
  explicit PyHostObject(nb::handle obj);
  // Released at once under the lock; from a thread without it, queued until a thread of the
  // module holds the lock again.
  ~PyHostObject() override;

  bool host_eq(const types::HostObject& other) const override;
  std::string host_repr() const override;
  std::string host_str() const override;
  std::string host_display() const override;
  // Python's hash; an unhashable object hashes by its repr text so equal values still agree.
  std::uint64_t host_hash() const override;
  std::partial_ordering host_cmp(const types::HostObject& other) const override;
  bool host_eq_scalar(const types::Scalar& value) const override;
  std::string host_type_name() const override;
  std::optional<bool> host_truth() const override;

  // Python's hash, or none when the object is unhashable.
  std::optional<std::int64_t> python_hash() const;
  // The held object (borrowed; the cell keeps it alive).
  nb::handle object() const { return obj_; }

 private:
  PyObject* obj_;
};

// The PyHostObject behind a host cell, or nullptr for another implementation.
const PyHostObject* as_py_host(const types::HostObject& host);
// The Python object of an Object scalar's host cell (borrowed), or an invalid handle.
nb::handle py_object_of(const types::ObjectValue& value);

// A new host cell holding `obj` (GIL held).
types::ObjectValue wrap_py_object(nb::handle obj);
inline types::Scalar py_object_scalar(nb::handle obj) {
  return types::Scalar::object(wrap_py_object(obj));
}

// Applies the releases queued by threads that dropped cells without the lock (GIL held).
void drain_pending_host_releases();

}  // namespace qv::py
