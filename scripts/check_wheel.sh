#!/usr/bin/env bash
# Builds a wheel with `pip wheel .`, installs it into a fresh virtual environment that has only
# numpy, and checks that the module is self-contained: every shared library it loads comes from
# the wheel or from the C/C++ runtimes, it exports only its entry point, and it imports.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON=${PYTHON:-python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$PYTHON" -m pip wheel . --no-deps -w "$work/wheel" -q
"$PYTHON" -m venv "$work/venv"
"$work/venv/bin/pip" install -q --disable-pip-version-check numpy "$work"/wheel/quorvin-*.whl
site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
module=$(ls "$site"/quorvin*.so)

echo "wheel: $(ls "$work"/wheel)"
echo "ldd $(basename "$module"):"
ldd "$module" | sed 's/^/  /'
if ldd "$module" | grep -q "not found"; then
  echo "FAIL: a library is missing" >&2; exit 1
fi
# Everything not from the wheel must be a C/C++ runtime library.
outside=$(ldd "$module" | awk '/=>/ {print $1" "$3}' | grep -v "$site/quorvin.libs/" |
          grep -Ev '^(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|librt)\.so' || true)
if [ -n "$outside" ]; then
  echo "FAIL: libraries from outside the wheel and the runtimes:" >&2; echo "$outside" >&2; exit 1
fi
exported=$(nm -D --defined-only "$module" | awk '{print $3}')
if [ "$exported" != "PyInit_quorvin" ]; then
  echo "FAIL: exported symbols: $exported" >&2; exit 1
fi
(cd "$work" && "$work/venv/bin/python" -c 'import quorvin; print("import ok:", quorvin.__name__, len(dir(quorvin)), "names")')
echo "wheel check passed"
