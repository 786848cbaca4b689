# Sanitizer builds: -DQV_SANITIZE=address,undefined or -DQV_SANITIZE=thread.
# Include last, so every target of the build (libraries, module, tests, benchmarks,
# the nanobind library) is instrumented; scripts/sanitize.sh drives it.
set(QV_SANITIZE "" CACHE STRING
  "Sanitizers for every target, as -fsanitize takes them (address,undefined or thread); empty for none")

if(QV_SANITIZE)
  if(QV_SANITIZE MATCHES "thread" AND QV_SANITIZE MATCHES "address")
    message(FATAL_ERROR "QV_SANITIZE: thread and address cannot be combined")
  endif()
  set(qv_san_compile -fsanitize=${QV_SANITIZE} -fno-omit-frame-pointer -g)
  set(qv_san_link -fsanitize=${QV_SANITIZE})
  if(QV_SANITIZE MATCHES "undefined")
    # A finding must fail the test that triggers it, not scroll past.
    list(APPEND qv_san_compile -fno-sanitize-recover=all)
    list(APPEND qv_san_link -fno-sanitize-recover=all)
  endif()

  function(qv_sanitize_targets dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        target_compile_options(${t} PRIVATE ${qv_san_compile})
        target_link_options(${t} PRIVATE ${qv_san_link})
        # nanobind strips release modules (-Wl,-s): the reports need the symbols.
        get_target_property(opts ${t} LINK_OPTIONS)
        if(opts)
          list(FILTER opts EXCLUDE REGEX "-Wl,-s>?$")
          set_target_properties(${t} PROPERTIES LINK_OPTIONS "${opts}")
        endif()
      endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
      qv_sanitize_targets("${sub}")
    endforeach()
  endfunction()
  qv_sanitize_targets("${CMAKE_SOURCE_DIR}")
  message(STATUS "quorvin: sanitizers ${QV_SANITIZE}")
endif()
