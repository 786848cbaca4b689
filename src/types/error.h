// Error model shared by every engine library.
//
// Engine functions throw a subclass of qv::Error carrying its exact message and the
// Python exception category the boundary raises. A broken internal invariant is a
// qv::Panic: the Python boundary turns it into the module's panic exception, it never
// ends the process.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace qv {

// Built-in Python exception class an engine error becomes (values are part of the
// boundary's contract).
enum class ErrorCategory : std::uint8_t {
  IndexError = 0,
  TypeError = 1,
  ValueError = 2,
  KeyError = 3,
  NotImplementedError = 4,
  MemoryError = 5,
};

class Error : public std::exception {
 public:
  Error(ErrorCategory category, std::string message)
      : category_(category), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  ErrorCategory category() const noexcept { return category_; }

 private:
  ErrorCategory category_;
  std::string message_;
};

// An operation refused by a compatibility rule of the engine. The Python boundary
// chooses the exception class from the words of the text.
class CompatibilityRejected : public Error {
 public:
  explicit CompatibilityRejected(std::string message)
      : Error(ErrorCategory::ValueError, std::move(message)) {}
};

class Panic : public std::exception {
 public:
  explicit Panic(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void panic(std::string message);

}  // namespace qv

#define QV_PANIC(msg) ::qv::panic(msg)
// Checks an invariant that callers guarantee; the text is the fixed panic message.
#define QV_CHECK(cond, msg)    \
  do {                         \
    if (!(cond)) [[unlikely]]  \
      ::qv::panic(msg);        \
  } while (0)
