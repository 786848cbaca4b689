# Benchmarks of the Python layer's conversions, run under an embedded interpreter that
# imports the module through its entry point (the shipped module has no test hooks).
# Include after the `benches` target is defined.
if(QV_BUILD_BENCH AND TARGET qv_python AND TARGET Python::Python)
  file(GLOB qv_py_benches CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/python_*_bench.cpp")
  foreach(src ${qv_py_benches})
    get_filename_component(stem "${src}" NAME_WE)
    string(REGEX REPLACE "_bench$" "" stem "${stem}")
    add_executable(bench_${stem} EXCLUDE_FROM_ALL "${src}" "${CMAKE_SOURCE_DIR}/src/python/module.cpp")
    target_link_libraries(bench_${stem} PRIVATE qv_python Python::Python benchmark::benchmark)
    add_dependencies(benches bench_${stem})
  endforeach()
endif()
