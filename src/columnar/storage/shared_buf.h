// Shared immutable buffers of columns, and the storage handle.
#pragma once

#include <memory>
#include <span>
#include <vector>

namespace qv::columnar {

// An immutable buffer shared by reference count; its length is the vector's size.
template <class T>
using SharedBuf = std::shared_ptr<const std::vector<T>>;

template <class T>
SharedBuf<T> share_vec(std::vector<T> v) {
  return std::make_shared<const std::vector<T>>(std::move(v));
}

// The values of a buffer; an absent buffer reads as empty. The vector form lets
// templates read owned and shared holders alike.
template <class T>
std::span<const T> span_of(const SharedBuf<T>& b) {
  return b ? std::span<const T>(*b) : std::span<const T>();
}
template <class T>
std::span<const T> span_of(const std::vector<T>& v) {
  return std::span<const T>(v);
}

struct ColumnStorage;
using StoragePtr = std::shared_ptr<const ColumnStorage>;

}  // namespace qv::columnar
