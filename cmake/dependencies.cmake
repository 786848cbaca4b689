# fmt's compiled part is built into the module (src/types/fmt_library.cpp): the system ships it
# only as a shared library, and the module should need as few shared libraries as it can.
# Debian's abseil archives are not position-independent (they use local-exec thread-locals), so
# abseil stays a shared library; `pip install .` copies it into the wheel (see bundle_libs.cmake).
find_path(QV_FMT_INCLUDE fmt/format-inl.h REQUIRED)
add_library(qv_fmt INTERFACE)
target_include_directories(qv_fmt INTERFACE "${QV_FMT_INCLUDE}")
