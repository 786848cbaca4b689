// Placeholders for declared functions whose owners have not landed them yet; each owner
// deletes its lines here as it implements them.
#include "python/objects.h"
#include "python/py_errors.h"
#include "types/error.h"

namespace qv::py {

std::string_view class_python_name(ClassId) { QV_PANIC("pending: class_python_name"); }
nb::handle get_type_object(ClassId) { QV_PANIC("pending: get_type_object"); }
nb::handle type_object(ClassId) { QV_PANIC("pending: type_object"); }
nb::handle class_scope(bool) { QV_PANIC("pending: class_scope"); }
nb::handle build_option_context_type() { QV_PANIC("pending: build_option_context_type"); }
nb::handle build_options_wrapper_type() { QV_PANIC("pending: build_options_wrapper_type"); }
bool is_instance_of(nb::handle, ClassId) { QV_PANIC("pending: is_instance_of"); }
void raise_already_mutably_borrowed() { QV_PANIC("pending: raise_already_mutably_borrowed"); }
void raise_already_borrowed() { QV_PANIC("pending: raise_already_borrowed"); }
void raise_class_mismatch(nb::handle, ClassId) { QV_PANIC("pending: raise_class_mismatch"); }

nb::handle exception_class(ExcClass) { QV_PANIC("pending: exception_class"); }
nb::handle panic_exception_class() { QV_PANIC("pending: panic_exception_class"); }
void raise_py(nb::handle, std::string_view) { QV_PANIC("pending: raise_py"); }
void raise_py(ExcClass, std::string_view) { QV_PANIC("pending: raise_py"); }
void set_engine_error(const qv::Error&) {}
void set_panic(std::string_view) {}
void raise_engine_error(const qv::Error&) { QV_PANIC("pending: raise_engine_error"); }
void install_error_translators() {}

}  // namespace qv::py
