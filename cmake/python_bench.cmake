# Benchmarks of the Python layer's conversions, run under an embedded interpreter that
# imports the module through its entry point (the shipped module has no test hooks).
# Include after the `benches` target is defined.
if(QV_BUILD_BENCH AND TARGET qv_python AND TARGET Python::Python)
  add_executable(bench_python_columns EXCLUDE_FROM_ALL
    "${CMAKE_SOURCE_DIR}/bench/python_columns_bench.cpp" "${CMAKE_SOURCE_DIR}/src/python/module.cpp")
  target_link_libraries(bench_python_columns PRIVATE qv_python Python::Python benchmark::benchmark)
  add_dependencies(benches bench_python_columns)
endif()
