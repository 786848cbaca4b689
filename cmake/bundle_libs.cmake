# `pip install .` and `pip wheel .`: the module's shared C++ dependencies (abseil, the zone
# library) travel inside the wheel, in quorvin.libs/ beside the module, as binary wheels carry
# theirs. The module finds them through its RUNPATH ($ORIGIN/quorvin.libs) and they find each
# other through theirs ($ORIGIN), so nothing beyond the C and C++ runtimes comes from the system.
find_program(QV_PATCHELF patchelf REQUIRED)
install(TARGETS quorvin LIBRARY DESTINATION .)
install(CODE "set(QV_MODULE \"$<TARGET_FILE:quorvin>\")\nset(QV_PATCHELF \"${QV_PATCHELF}\")")
install(CODE [[
  # The C and C++ runtimes and the interpreter come from the user's system.
  file(GET_RUNTIME_DEPENDENCIES
    LIBRARIES "${QV_MODULE}"
    RESOLVED_DEPENDENCIES_VAR qv_deps
    UNRESOLVED_DEPENDENCIES_VAR qv_missing
    PRE_EXCLUDE_REGEXES "^ld-linux" "^linux-vdso" "^libc\\.so" "^libm\\.so" "^libdl\\.so" "^librt\\.so"
                        "^libpthread\\.so" "^libstdc\\+\\+\\.so" "^libgcc_s\\.so" "^libpython")
  if(qv_missing)
    message(FATAL_ERROR "quorvin: shared libraries not found: ${qv_missing}")
  endif()
  set(qv_libs "${CMAKE_INSTALL_PREFIX}/quorvin.libs")
  file(MAKE_DIRECTORY "${qv_libs}")
  foreach(dep IN LISTS qv_deps)
    get_filename_component(name "${dep}" NAME)
    file(REAL_PATH "${dep}" real)
    file(COPY_FILE "${real}" "${qv_libs}/${name}")
    execute_process(COMMAND "${QV_PATCHELF}" --set-rpath "$ORIGIN" "${qv_libs}/${name}" COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "quorvin: bundled ${name}")
  endforeach()
  get_filename_component(module_name "${QV_MODULE}" NAME)
  execute_process(COMMAND "${QV_PATCHELF}" --set-rpath "$ORIGIN/quorvin.libs"
                          "${CMAKE_INSTALL_PREFIX}/${module_name}" COMMAND_ERROR_IS_FATAL ANY)
]])
