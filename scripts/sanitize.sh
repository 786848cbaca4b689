#!/usr/bin/env bash
# Sanitizer runs (make sanitize); not part of make test.
#   asan: AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/; every C++
#         test (CTest) and the pytest suite, the module loaded under the preloaded runtime.
#   tsan: ThreadSanitizer build in build-tsan/; the C++ suites that start worker threads.
# Usage: scripts/sanitize.sh [asan|tsan]...   (both when none is named)
# JOBS (default 4) caps the build's parallel jobs; PYTHON picks the interpreter.
# Every step runs even after a failing one; the exit status says whether any failed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=${JOBS:-4}
if [ -z "${PYTHON:-}" ]; then
  if [ -x .venv/bin/python ]; then PYTHON=.venv/bin/python; else PYTHON=python3; fi
fi
PYTHON=$(command -v "$PYTHON")
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

# Executables whose tests start threads: the fan-out helpers, job pool and worker pool
# and every engine path that fans out (elementwise, arithmetic, sort, gather, casts) are
# in the columnar library; types, index and frame use them or test their once-cells,
# zone caches and lookups from several threads; join and io fan out their merges,
# readers and writers. The tests force worker counts > 1
# themselves (WorkerCountGuard); elsewhere the processor count applies. test_python
# releases held Python objects from threads without the interpreter lock.
TSAN_TESTS=(types columnar dot_kernel index frame join io)

failed=()
step() {  # <name> <command>...
  if ! "${@:2}"; then
    echo "sanitize: FAILED: $1" >&2
    failed+=("$1")
  fi
}

configure() {  # <dir> <sanitizers>
  if [ ! -f "$1/build.ninja" ]; then
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=OFF \
      -DQV_SANITIZE="$2" -DPython_EXECUTABLE="$PYTHON" >/dev/null
  fi
}

run_asan() {
  echo "== sanitize: address,undefined (build-asan)"
  configure build-asan address,undefined
  cmake --build build-asan -j "$JOBS" || { failed+=("asan build"); return; }
  # Any UBSan finding ends its process with a failure (-fno-sanitize-recover=all).
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  local asan=detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1
  # Engine tests: leaks checked too.
  step "asan ctest" env ASAN_OPTIONS="$asan:detect_leaks=1" \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" -E '^python_layer$'
  # The embedded interpreter, the type objects made once per process and nanobind's
  # tables stay allocated at exit: leaks are not checked where Python runs.
  step "asan ctest python_layer" env ASAN_OPTIONS="$asan:detect_leaks=0" \
    ctest --test-dir build-asan --output-on-failure -R '^python_layer$'
  # The interpreter is not built with ASan: its runtime has to be loaded first, and
  # libstdc++ with it, or ASan's __cxa_throw hook finds no real one and the first C++
  # exception aborts the process. PYTHONMALLOC=malloc sends Python's small objects
  # through ASan's allocator too. --capture=sys lets a report through to the terminal.
  # A request too big to serve answers NULL, as malloc does, so Python raises MemoryError
  # where a test asks for one.
  step "asan pytest" env \
    LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS="$asan:detect_leaks=0:allocator_may_return_null=1" PYTHONMALLOC=malloc \
    PYTHONPATH="$ROOT/build-asan/python" \
    "$PYTHON" -m pytest -q -p no:cacheprovider --capture=sys tests/python
}

run_tsan() {
  echo "== sanitize: thread (build-tsan)"
  configure build-tsan thread
  local targets=(--target test_python) regex=""
  for t in "${TSAN_TESTS[@]}"; do
    targets+=(--target "test_$t")
    regex+="${regex:+|}$t"
  done
  cmake --build build-tsan -j "$JOBS" "${targets[@]}" || { failed+=("tsan build"); return; }
  if [ "$(nproc)" -lt 2 ]; then
    echo "sanitize: one processor: only the tests that force a worker count run threads" >&2
  fi
  # Each *Isolated suite is a CTest entry of its own (<library>_<Suite>), run in its own process.
  step "tsan ctest" env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -R "^($regex)(_[A-Za-z0-9]*Isolated)?\$|^python_layer\$"
}

modes=("$@")
[ ${#modes[@]} -eq 0 ] && modes=(asan tsan)
for m in "${modes[@]}"; do
  case "$m" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    *) echo "sanitize: unknown run '$m' (asan or tsan)" >&2; exit 2 ;;
  esac
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "sanitize: failed: ${failed[*]}" >&2
  exit 1
fi
echo "sanitize: clean"
