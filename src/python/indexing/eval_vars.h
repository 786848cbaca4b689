// The `@name` variables of eval and query: finding them in the text, looking them up in the
// caller's scopes, preparing the text for the native evaluator, the Python engine fallback,
// and the native evaluator's errors as Python exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// What the native expression evaluator fails with. A parse error marks text outside the
// native language, so the callers fall back to the Python engine; a division by zero
// carries its own message; every other failure carries its full display text ("unknown
// series reference: x", "unknown local reference: @x", ...).
enum class ExprErrorKind : std::uint8_t { Parse, DivisionByZero, Other };

class ExprError : public qv::Error {
 public:
  ExprError(ExprErrorKind kind, std::string message)
      : qv::Error(qv::ErrorCategory::ValueError, std::move(message)), kind_(kind) {}
  ExprErrorKind kind() const noexcept { return kind_; }

 private:
  ExprErrorKind kind_;
};

// "parse error: {}" for a parse error, the message itself otherwise.
std::string expr_error_display(const ExprError& e);
// ZeroDivisionError with the message for a division by zero, ValueError with the display
// text for the rest. `throw expr_error_to_pyerr(e);`
nb::python_error expr_error_to_pyerr(const ExprError& e);

// One `@name` of an expression: the byte range from the "@" to the end of the name.
struct ExprReference {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string name;
};
// The references outside quoted spans ('...', "...", `...`), in text order. A name is the
// longest run of letters, digits, underscores and other Unicode letters or numbers after
// the "@"; an "@" followed by none gives the empty name.
std::vector<ExprReference> expression_references(std::string_view text);

// Where variables are looked up. Invalid or None dict handles count as not given; `level`
// counts frames above the code that called the method.
struct EvalScopes {
  nb::handle local_dict;
  nb::handle global_dict;
  std::int64_t level = 0;
};
// The calling frame, fetched on the first lookup that needs it and kept for the later names
// of the same expression.
struct CallerFrameCache {
  nb::object frame;
};

// local_dict, then the calling frame's locals, then global_dict (or the frame's globals);
// UndefinedVariableError "local variable '{}' is not defined" when none has the name.
nb::object resolve_local_variable(std::string_view name, const EvalScopes& scopes, CallerFrameCache& cache);

using NativeLocals = absl::flat_hash_map<std::string, types::Scalar>;
struct NativeExpression {
  std::string text;
  NativeLocals locals;
};
// The text with each list-like variable written in as a list literal (items through the
// exact-literal writer; an item with no single exact literal is NotImplementedError) and
// every other variable kept as "@name" with its value in `locals`.
NativeExpression prepare_native_expression(std::string_view text, const EvalScopes& scopes);

// quorvin._python_engine.evaluate over a new DataFrame holding a copy of `target`, with the
// text unchanged and its variables resolved into `local_values`.
nb::object python_engine_evaluate(const frame::DataFrame& target, std::string_view text, const EvalScopes& scopes);

}  // namespace qv::py
