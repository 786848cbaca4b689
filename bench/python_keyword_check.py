"""Overhead of the keyword-checking signature parser per method call.

Builds (once, into build-bench-kw/) a small extension holding one class with three methods
bound exactly as the module binds its methods: an empty method, an empty method taking
(*args, **kwargs), and a method that only binds its arguments through the module's
signature parser (src/python/signature.cpp, compiled from the tree). Prints the time per
call of each and the parser's cost above the empty methods.

Run from the repository root:  python3 bench/python_keyword_check.py
"""

import os
import pathlib
import subprocess
import sys
import timeit

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-bench-kw"

MODULE_CPP = r"""
#include <nanobind/nanobind.h>

#include "python/py_errors.h"
#include "python/signature.h"

namespace nb = nanobind;

// The two functions the parser needs from the rest of the module.
namespace qv {
void panic(std::string message) { throw Panic(std::move(message)); }
}
namespace qv::py {
void raise_py(nb::handle exc_class, std::string_view message) {
  PyErr_SetString(exc_class.ptr(), std::string(message).c_str());
  throw nb::python_error();
}
}

struct Frame {};

NB_MODULE(_kwbench, m) {
  nb::class_<Frame>(m, "Frame")
      .def(nb::init<>())
      .def("empty", [](Frame&) {})
      .def("empty_kw", [](Frame&, nb::args, nb::kwargs) {})
      .def("checks", [](Frame&, nb::args args, nb::kwargs kwargs) {
        using namespace qv::py;
        static const Signature sig("DataFrame.sort_values",
                                   {pos("by"), kw_only("axis"), kw_only("ascending"), kw_only("inplace"),
                                    kw_only("kind"), kw_only("na_position"), kw_only("ignore_index"),
                                    kw_only("key")});
        BoundArgs bound = sig.bind(args, kwargs);
        (void)bound;
      });
}
"""

CMAKE = r"""
cmake_minimum_required(VERSION 3.26)
project(kwbench CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Python COMPONENTS Interpreter Development.Module REQUIRED)
execute_process(COMMAND "${Python_EXECUTABLE}" -m nanobind --cmake_dir
  OUTPUT_STRIP_TRAILING_WHITESPACE OUTPUT_VARIABLE nanobind_ROOT)
find_package(nanobind CONFIG REQUIRED)
find_package(fmt REQUIRED)
nanobind_add_module(_kwbench NB_STATIC module.cpp "@ROOT@/src/python/signature.cpp")
target_include_directories(_kwbench PRIVATE "@ROOT@/src")
target_link_libraries(_kwbench PRIVATE fmt::fmt)
"""


def build():
    BUILD.mkdir(exist_ok=True)
    (BUILD / "module.cpp").write_text(MODULE_CPP)
    (BUILD / "CMakeLists.txt").write_text(CMAKE.replace("@ROOT@", str(ROOT)))
    out = BUILD / "out"
    subprocess.run(["cmake", "-S", str(BUILD), "-B", str(out), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    f"-DPython_EXECUTABLE={sys.executable}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(out)], check=True, stdout=subprocess.DEVNULL)
    return out


def per_call(stmt, ns, number=200_000, repeat=7):
    return min(timeit.repeat(stmt, globals=ns, number=number, repeat=repeat)) / number * 1e9


def main():
    sys.path.insert(0, str(build()))
    import _kwbench

    ns = {"f": _kwbench.Frame()}
    empty = per_call("f.empty()", ns)
    empty_kw = per_call("f.empty_kw('a', ascending=False, inplace=False)", ns)
    checks = per_call("f.checks('a', ascending=False, inplace=False)", ns)
    checks_none = per_call("f.checks()", ns)
    print(f"empty method                     {empty:8.1f} ns/call")
    print(f"empty (*args, **kwargs) method   {empty_kw:8.1f} ns/call")
    print(f"keyword-checking method          {checks:8.1f} ns/call")
    print(f"keyword-checking, no arguments   {checks_none:8.1f} ns/call")
    print(f"parser cost above empty method   {checks - empty:8.1f} ns "
          f"(limit 1000 ns; above the (*args, **kwargs) method: {checks - empty_kw:.1f} ns)")


if __name__ == "__main__":
    os.chdir(ROOT)
    main()
