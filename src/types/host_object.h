// The operations the engine needs of a foreign (Python) object held as a value.
//
// The Python layer implements this interface; each operation takes the interpreter
// lock itself and never lets a Python exception escape into the engine.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace qv::types {

class Scalar;

class HostObject {
 public:
  HostObject();
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  // Gives the foreign reference back and lowers the live-cell count.
  virtual ~HostObject();

  // False unless `other` holds the same concrete kind; then Python ==.
  virtual bool host_eq(const HostObject& other) const = 0;
  virtual std::string host_repr() const = 0;
  virtual std::string host_str() const = 0;
  virtual std::string host_display() const = 0;
  virtual std::uint64_t host_hash() const = 0;
  // Unordered when the kinds differ or Python gives no answer.
  virtual std::partial_ordering host_cmp(const HostObject& other) const = 0;
  virtual bool host_eq_scalar(const Scalar& value) const = 0;
  virtual std::string host_type_name() const = 0;
  // The object's truth (Python bool()); none when it cannot be decided (bool() raised,
  // or the host gives no answer).
  virtual std::optional<bool> host_truth() const { return std::nullopt; }
  // Type-erased identity of the concrete kind.
  const std::type_info& as_any() const { return typeid(*this); }
};

// Live host cells switch parallel work to serial mode while the host flag is set.
void set_host_flag();
bool host_flag_set();
std::int64_t live_host_cells();
bool serial_mode_active();

}  // namespace qv::types
