#include "python/convert/host_object_py.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "python/module/class_ids.h"
#include "python/convert/object_text.h"
#include "python/convert/to_python.h"
#include "python/module/type_objects.h"
#include "types/index_label.h"

namespace qv::py {

namespace {

// References dropped by threads that did not hold the interpreter lock.
std::mutex g_pending_mutex;
std::vector<PyObject*> g_pending;
std::atomic<bool> g_has_pending{false};
std::atomic<bool> g_drain_scheduled{false};

int drain_callback(void*) {
  g_drain_scheduled.store(false, std::memory_order_release);
  drain_pending_host_releases();
  return 0;
}

// Holds the interpreter lock for one operation and keeps an error the caller had pending:
// the operation's own Python errors are discarded, never leaked.
class PyScope {
 public:
  PyScope() : gil_(PyGILState_Ensure()) {
    PyErr_Fetch(&type_, &value_, &trace_);
    drain_pending_host_releases();
  }
  ~PyScope() {
    PyErr_Clear();
    PyErr_Restore(type_, value_, trace_);
    PyGILState_Release(gil_);
  }
  PyScope(const PyScope&) = delete;
  PyScope& operator=(const PyScope&) = delete;

 private:
  PyGILState_STATE gil_;
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* trace_ = nullptr;
};

// The truth value of a comparison result (a new reference or null); errors give nullopt.
std::optional<bool> truth_of(PyObject* result) {
  if (result == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const int t = PyObject_IsTrue(result);
  Py_DECREF(result);
  if (t < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return t == 1;
}

bool rich_true(PyObject* a, PyObject* b, int op) {
  return truth_of(PyObject_RichCompare(a, b, op)).value_or(false);
}

// Text of repr/str; false (error cleared) when the call or the conversion fails.
bool text_of(PyObject* made, std::string& out) {
  nb::object s = nb::steal(made);
  if (s.is_valid() && utf8_of_str(s, out)) return true;
  PyErr_Clear();
  return false;
}

// The module name of a class as the interpreter reports it (type.__module__).
bool module_name_of(PyObject* type, std::string& out) {
  nb::object m = nb::steal(PyObject_GetAttrString(type, "__module__"));
  if (!m.is_valid()) return false;
  if (PyUnicode_Check(m.ptr())) return utf8_of_str(m, out);
  return text_of(PyObject_Str(m.ptr()), out);
}

PyObject* string_dtype_type() {
  static std::atomic<PyObject*> cached{nullptr};
  if (PyObject* t = cached.load(std::memory_order_acquire)) return t;
  try {
    nb::handle t = get_type_object(ClassId::StringDtype);
    cached.store(t.ptr(), std::memory_order_release);
    return t.ptr();
  } catch (const std::exception&) {
    PyErr_Clear();
    return nullptr;
  }
}

}  // namespace

void drain_pending_host_releases() {
  if (!g_has_pending.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> batch;
  {
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    if (g_pending.empty()) return;
    batch.swap(g_pending);
    g_has_pending.store(false, std::memory_order_release);
  }
  for (PyObject* o : batch) Py_DECREF(o);
}

PyHostObject::PyHostObject(nb::handle obj) : obj_(obj.ptr()) { Py_XINCREF(obj_); }

PyHostObject::~PyHostObject() {
  if (obj_ == nullptr || !Py_IsInitialized()) return;  // after interpreter exit: nothing to give back
  if (PyGILState_Check()) {
    Py_DECREF(obj_);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    g_pending.push_back(obj_);
    g_has_pending.store(true, std::memory_order_release);
  }
  // Ask the interpreter to run the release on its next opportunity under the lock.
  if (!g_drain_scheduled.exchange(true, std::memory_order_acq_rel))
    if (Py_AddPendingCall(&drain_callback, nullptr) != 0) g_drain_scheduled.store(false);
}

bool PyHostObject::host_eq(const types::HostObject& other) const {
  const PyHostObject* o = as_py_host(other);
  if (o == nullptr) return false;
  PyScope scope;
  return rich_true(obj_, o->obj_, Py_EQ);
}

std::string PyHostObject::host_repr() const {
  PyScope scope;
  std::string out;
  if (!text_of(PyObject_Repr(obj_), out)) out.clear();
  return out;
}

std::string PyHostObject::host_str() const {
  PyScope scope;
  std::string out;
  if (!text_of(PyObject_Str(obj_), out)) out.clear();
  return out;
}

std::string PyHostObject::host_display() const {
  std::string out;
  bool ok = false;
  {
    PyScope scope;
    PyObject* string_dtype = string_dtype_type();
    if (string_dtype != nullptr && PyObject_TypeCheck(obj_, reinterpret_cast<PyTypeObject*>(string_dtype))) {
      ok = text_of(PyObject_Repr(obj_), out);
    } else {
      std::string module;
      if (module_name_of(reinterpret_cast<PyObject*>(Py_TYPE(obj_)), module)) {
        if (module.starts_with("dizuro") || module.starts_with("quorvin"))
          ok = text_of(PyObject_Str(obj_), out);
        else
          ok = try_pprint_object(obj_, 0, false, true, out);
      }
    }
  }
  return ok ? out : host_str();
}

std::optional<std::int64_t> PyHostObject::python_hash() const {
  PyScope scope;
  const Py_hash_t h = PyObject_Hash(obj_);
  if (h == -1 && PyErr_Occurred()) return std::nullopt;
  return static_cast<std::int64_t>(h);
}

std::uint64_t PyHostObject::host_hash() const {
  if (auto h = python_hash()) return static_cast<std::uint64_t>(*h);
  return types::label_byte_hash(host_repr());
}

std::optional<bool> PyHostObject::host_truth() const {
  PyScope scope;
  const int t = PyObject_IsTrue(obj_);
  if (t < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return t == 1;
}

std::partial_ordering PyHostObject::host_cmp(const types::HostObject& other) const {
  const PyHostObject* o = as_py_host(other);
  if (o == nullptr) return std::partial_ordering::unordered;
  PyScope scope;
  // The first comparison that raises ends the answer: later ones are not evaluated.
  const auto less = truth_of(PyObject_RichCompare(obj_, o->obj_, Py_LT));
  if (!less) return std::partial_ordering::unordered;
  if (*less) return std::partial_ordering::less;
  const auto greater = truth_of(PyObject_RichCompare(obj_, o->obj_, Py_GT));
  if (!greater) return std::partial_ordering::unordered;
  if (*greater) return std::partial_ordering::greater;
  const auto equal = truth_of(PyObject_RichCompare(obj_, o->obj_, Py_EQ));
  if (equal && *equal) return std::partial_ordering::equivalent;
  return std::partial_ordering::unordered;
}

bool PyHostObject::host_eq_scalar(const types::Scalar& value) const {
  PyScope scope;
  nb::object converted;
  try {
    converted = engine_scalar_to_py(value);
  } catch (const std::exception&) {
    PyErr_Clear();
    return false;
  }
  return rich_true(obj_, converted.ptr(), Py_EQ);
}

std::string PyHostObject::host_type_name() const {
  PyScope scope;
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj_));
  std::string name;
  if (!text_of(PyObject_GetAttrString(type, "__name__"), name)) return "object";
  const bool heap = (PyType_GetFlags(Py_TYPE(obj_)) & Py_TPFLAGS_HEAPTYPE) != 0;
  std::string module;
  if (!module_name_of(type, module)) {
    PyErr_Clear();
    return name;
  }
  if (heap || module == "builtins") return name;
  return module + "." + name;
}

const PyHostObject* as_py_host(const types::HostObject& host) {
  return host.as_any() == typeid(PyHostObject) ? static_cast<const PyHostObject*>(&host) : nullptr;
}

nb::handle py_object_of(const types::ObjectValue& value) {
  if (value.kind() != types::ObjectValue::Kind::Host) return nb::handle();
  const PyHostObject* py = as_py_host(value.host());
  return py != nullptr ? py->object() : nb::handle();
}

types::ObjectValue wrap_py_object(nb::handle obj) {
  drain_pending_host_releases();
  return types::wrap_host_object(std::make_unique<PyHostObject>(obj));
}

}  // namespace qv::py
