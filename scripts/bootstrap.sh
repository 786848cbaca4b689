#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
# PYTHON picks the interpreter (default: .venv/bin/python when .venv exists, else python3).
# An interpreter that refuses installs of its own (PEP 668, as Debian's python3 does) gets
# the Python packages in .venv at the repo root instead; the Makefile then uses that.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VENV="$ROOT/.venv"
# date/tz serves only the C++ tests, as the reference for calendars and zone rules.
DEB_PACKAGES=(g++ make ccache libfmt-dev libabsl-dev tzdata
              libgtest-dev libgmock-dev libbenchmark-dev libhowardhinnant-date-dev binutils
              libssl-dev libpcre2-dev rapidjson-dev)
if [ -z "${PYTHON:-}" ]; then
  if [ -x "$VENV/bin/python" ]; then PYTHON="$VENV/bin/python"; else PYTHON=python3; fi
fi

# Debian's own interpreter (or a venv made from it) needs its headers, pip and venv as
# Debian packages; a machine without any python3 gets Debian's.
if ! command -v "$PYTHON" >/dev/null 2>&1; then
  if [ "$PYTHON" != python3 ]; then
    echo "bootstrap: no interpreter '$PYTHON'" >&2
    exit 1
  fi
  DEB_PACKAGES+=(python3 python3-dev python3-pip python3-venv)
elif [ "$("$PYTHON" -c 'import sys; print(sys.base_prefix)')" = /usr ]; then
  DEB_PACKAGES+=(python3-dev python3-pip python3-venv)
fi

missing=()
for pkg in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Python packages: numpy >= 2 at run time; nanobind, the build tools and the test tools.
has_python_packages() {
  "$1" - <<'PY' 2>/dev/null
import importlib.util, sys
import numpy
need = ["nanobind", "pytest", "hypothesis", "scikit_build_core", "cmake", "ninja"]
ok = int(numpy.__version__.split(".")[0]) >= 2 and all(importlib.util.find_spec(n) for n in need)
sys.exit(0 if ok else 1)
PY
}

# PEP 668: a marker file beside the standard library, unless the interpreter is a venv.
externally_managed() {
  "$1" - <<'PY'
import os, sys, sysconfig
marker = os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED")
sys.exit(0 if sys.prefix == sys.base_prefix and os.path.isfile(marker) else 1)
PY
}

has_python_packages "$PYTHON" && exit 0
if externally_managed "$PYTHON"; then
  if [ ! -x "$VENV/bin/python" ]; then
    echo "bootstrap: $PYTHON is managed by the system; creating .venv"
    "$PYTHON" -m venv "$VENV"
  fi
  PYTHON="$VENV/bin/python"
  has_python_packages "$PYTHON" && exit 0
fi
echo "bootstrap: installing Python packages for $PYTHON"
"$PYTHON" -m pip install -q --disable-pip-version-check \
  "numpy>=2" "nanobind>=2.9" pytest hypothesis scikit-build-core "cmake>=3.26" ninja
