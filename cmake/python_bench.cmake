# Benchmarks of the Python layer's conversions, run under an embedded interpreter that
# imports the module through its entry point (the shipped module has no test hooks).
# Each bench/python_<area>_bench.cpp becomes its own executable bench_python_<area>, with the
# shared main that starts the interpreter; `bench_python` builds them all.
# Include after the `benches` target is defined.
if(QV_BUILD_BENCH AND TARGET qv_python AND TARGET Python::Python)
  add_custom_target(bench_python)
  file(GLOB qv_py_bench_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/python_*_bench.cpp")
  foreach(src ${qv_py_bench_srcs})
    get_filename_component(area "${src}" NAME_WE)
    string(REGEX REPLACE "^python_(.*)_bench$" "\\1" area "${area}")
    add_executable(bench_python_${area} EXCLUDE_FROM_ALL "${src}"
      "${CMAKE_SOURCE_DIR}/bench/python_bench_main.cpp" "${CMAKE_SOURCE_DIR}/src/python/module/module.cpp")
    target_include_directories(bench_python_${area} PRIVATE "${CMAKE_SOURCE_DIR}/tests/cpp/python")
    target_link_libraries(bench_python_${area} PRIVATE qv_python Python::Python benchmark::benchmark)
    add_dependencies(bench_python bench_python_${area})
  endforeach()
  add_dependencies(benches bench_python)
endif()
