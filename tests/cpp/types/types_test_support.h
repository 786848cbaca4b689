// Stand-ins for foreign (Python) objects held as values, shared by the tests.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "types/host_object.h"
#include "types/scalar.h"

namespace qv::types::testing {

// Orders nothing: every comparison is unordered, like objects of unrelated Python types.
class OpaqueHost final : public HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "<opaque>"; }
  std::string host_str() const override { return "<opaque>"; }
  std::string host_display() const override { return "<opaque>"; }
  std::uint64_t host_hash() const override { return 7; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.Opaque"; }
};

// A held foreign object that answers nothing; only its life matters.
class InertHost final : public HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "inert"; }
  std::string host_str() const override { return "inert"; }
  std::string host_display() const override { return "inert"; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "inert"; }
};

}  // namespace qv::types::testing
