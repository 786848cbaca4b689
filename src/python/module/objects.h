// Creating, recognising and borrowing the module's objects.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include <nanobind/nanobind.h>

#include "python/module/class_ids.h"
#include "python/module/class_values.h"
#include "python/module/type_objects.h"

namespace qv::py {

namespace nb = nanobind;

// class_id_of<T>: the class whose objects own a T (specialised in class_traits.h).
template <class T>
struct ClassOf;
template <class T>
inline constexpr ClassId class_id_of = ClassOf<T>::id;

// Raises RuntimeError with the borrow-conflict text.
[[noreturn]] void raise_already_mutably_borrowed();
[[noreturn]] void raise_already_borrowed();
// Raises the TypeError of a failed type check: "'{}' object is not an instance of '{}'", or
// "'None' is not an instance of '{}'".
[[noreturn]] void raise_class_mismatch(nb::handle obj, ClassId id);
// Raises the argument error "'{type}' object cannot be converted to '{class_name}'" naming
// the argument.
[[noreturn]] void raise_arg_not_convertible(nb::handle value, std::string_view arg_name, std::string_view class_name);

// A live shared borrow; releases on destruction. Keeps the object alive when given one.
template <class T>
class SharedRef {
 public:
  SharedRef(const T& v, nb::object keep = {}) : v_(&v), keep_(std::move(keep)) {}
  SharedRef(SharedRef&& o) noexcept : v_(std::exchange(o.v_, nullptr)), keep_(std::move(o.keep_)) {}
  SharedRef(const SharedRef&) = delete;
  SharedRef& operator=(const SharedRef&) = delete;
  SharedRef& operator=(SharedRef&&) = delete;
  ~SharedRef() {
    if (v_) v_->borrow_flag.release_shared();
  }
  const T& operator*() const { return *v_; }
  const T* operator->() const { return v_; }

 private:
  const T* v_;
  nb::object keep_;
};

template <class T>
class ExclusiveRef {
 public:
  ExclusiveRef(T& v, nb::object keep = {}) : v_(&v), keep_(std::move(keep)) {}
  ExclusiveRef(ExclusiveRef&& o) noexcept
      : v_(std::exchange(o.v_, nullptr)), keep_(std::move(o.keep_)) {}
  ExclusiveRef(const ExclusiveRef&) = delete;
  ExclusiveRef& operator=(const ExclusiveRef&) = delete;
  ExclusiveRef& operator=(ExclusiveRef&&) = delete;
  ~ExclusiveRef() {
    if (v_) v_->borrow_flag.release_exclusive();
  }
  T& operator*() const { return *v_; }
  T* operator->() const { return v_; }

 private:
  T* v_;
  nb::object keep_;
};

// Receivers and checked objects: refused borrows raise RuntimeError.
template <class T>
SharedRef<T> borrow_shared(const T& v, nb::object keep = {}) {
  if (!v.borrow_flag.try_shared()) raise_already_mutably_borrowed();
  return SharedRef<T>(v, std::move(keep));
}
template <class T>
ExclusiveRef<T> borrow_exclusive(T& v, nb::object keep = {}) {
  if (!v.borrow_flag.try_exclusive()) raise_already_borrowed();
  return ExclusiveRef<T>(v, std::move(keep));
}

// The type check: the object's value when its type is the class or derives from it, else
// nullptr. Takes no borrow and raises nothing.
template <class T>
T* downcast(nb::handle obj) {
  if (!obj.is_valid() || !is_instance_of(obj, class_id_of<T>)) return nullptr;
  return nb::inst_ptr<T>(obj);
}

// An argument that must be an object of class T: its value (no borrow taken), or the
// argument error naming it.
template <class T>
T& arg_object(nb::handle value, std::string_view arg_name, std::string_view class_name) {
  T* v = downcast<T>(value);
  if (!v) raise_arg_not_convertible(value, arg_name, class_name);
  return *v;
}

// Type check and shared borrow in one step; mismatch: TypeError, conflict: RuntimeError.
template <class T>
SharedRef<T> extract_shared(nb::handle obj) {
  T* v = downcast<T>(obj);
  if (!v) raise_class_mismatch(obj, class_id_of<T>);
  return borrow_shared(*v, nb::borrow(obj));
}

// A shared borrow when the object is a T that is not being changed; none otherwise, so
// that an operator slot can answer NotImplemented instead of raising.
template <class T>
std::optional<SharedRef<T>> try_borrow_shared(nb::handle obj) {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return std::nullopt;
  return std::optional<SharedRef<T>>(std::in_place, *v, nb::borrow(obj));
}

// A quiet shared read: none when the object is no T or is busy.
template <class T, class F>
auto quiet_read(nb::handle obj, F&& f) -> std::optional<decltype(f(std::declval<const T&>()))> {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return std::nullopt;
  SharedRef<T> ref(*v);
  return f(*ref);
}

// A new object of exactly the class, owning `value`.
template <class T>
nb::object new_object(T&& value) {
  type_object(class_id_of<std::decay_t<T>>);
  return nb::cast(std::forward<T>(value), nb::rv_policy::move);
}

}  // namespace qv::py

#include "python/module/class_traits.h"  // IWYU pragma: export
