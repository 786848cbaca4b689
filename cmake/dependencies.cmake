# fmt's compiled part is built into the module (src/types/fmt_library.cpp): the system ships it
# only as a shared library, and the module should need as few shared libraries as it can.
# Debian's abseil archives are not position-independent (they use local-exec thread-locals), so
# abseil stays a shared library; `pip install .` copies it into the wheel (see bundle_libs.cmake).
find_path(QV_FMT_INCLUDE fmt/format-inl.h REQUIRED)
add_library(qv_fmt INTERFACE)
target_include_directories(qv_fmt INTERFACE "${QV_FMT_INCLUDE}")

# PCRE2 (8-bit, with JIT) for regular expressions; the static archive keeps the module
# self-contained, and the version script keeps its symbols hidden.
find_path(QV_PCRE2_INCLUDE pcre2.h REQUIRED)
find_library(QV_PCRE2_LIBRARY NAMES libpcre2-8.a REQUIRED)
add_library(qv_pcre2 INTERFACE)
target_include_directories(qv_pcre2 INTERFACE "${QV_PCRE2_INCLUDE}")
target_compile_definitions(qv_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8 PCRE2_STATIC)
target_link_libraries(qv_pcre2 INTERFACE "${QV_PCRE2_LIBRARY}")
