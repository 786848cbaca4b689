#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
set -euo pipefail

# date/tz serves only the C++ tests, as the reference for calendars and zone rules.
DEB_PACKAGES=(g++ make ccache libfmt-dev libabsl-dev tzdata
              libgtest-dev libgmock-dev libbenchmark-dev libhowardhinnant-date-dev binutils)
PYTHON=${PYTHON:-python3}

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
if ! "$PYTHON" - <<'PY' 2>/dev/null
import importlib.util, sys
import numpy
need = ["nanobind", "pytest", "hypothesis", "scikit_build_core", "cmake", "ninja"]
ok = int(numpy.__version__.split(".")[0]) >= 2 and all(importlib.util.find_spec(n) for n in need)
sys.exit(0 if ok else 1)
PY
then
  echo "bootstrap: installing Python packages"
  "$PYTHON" -m pip install -q --disable-pip-version-check \
    "numpy>=2" "nanobind>=2.9" pytest hypothesis scikit-build-core "cmake>=3.26" ninja
fi
