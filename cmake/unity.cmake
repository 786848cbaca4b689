# Unity builds: the sources of one folder are compiled together in batches, so the standard,
# fmt and engine headers are parsed, and their inline functions generated, once per batch
# instead of once per file. Batches never mix folders: file-local names need only be unique
# within a folder. The generated batch files include their sources by relative path
# (UNITY_BUILD_RELOCATABLE), so ccache hits across clones in other folders. -DQV_UNITY=OFF
# compiles file by file (quicker to rebuild one changed file).
option(QV_UNITY "Compile each folder's sources in batches (unity build)" ON)
set(QV_UNITY_BATCH 16 CACHE STRING "Most sources in one unity batch")

# qv_unity(<target> <sources...>): groups the target's sources by folder when QV_UNITY is on.
function(qv_unity target)
  if(NOT QV_UNITY)
    return()
  endif()
  set(count_vars "")
  foreach(src ${ARGN})
    get_filename_component(dir "${src}" DIRECTORY)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
    string(MAKE_C_IDENTIFIER "${rel}" key)
    if(NOT DEFINED n_${key})
      set(n_${key} 0)
    endif()
    math(EXPR batch "${n_${key}} / ${QV_UNITY_BATCH}")
    math(EXPR n_${key} "${n_${key}} + 1")
    set_source_files_properties("${src}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
                                             UNITY_BUILD_RELOCATABLE ON)
endfunction()
