// Shared immutable buffers of columns, and the storage handle.
#pragma once

#include <memory>
#include <vector>

namespace qv::columnar {

// An immutable buffer shared by reference count; its length is the vector's size.
template <class T>
using SharedBuf = std::shared_ptr<const std::vector<T>>;

template <class T>
SharedBuf<T> share_vec(std::vector<T> v) {
  return std::make_shared<const std::vector<T>>(std::move(v));
}

struct ColumnStorage;
using StoragePtr = std::shared_ptr<const ColumnStorage>;

}  // namespace qv::columnar
