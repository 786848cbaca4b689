# make test: set-up, build, C++ tests (CTest), Python tests (pytest).
# PYTHON: .venv/bin/python once bootstrap made .venv (an interpreter that refuses
# system-wide pip installs), else python3; looked up at each use, as bootstrap may
# create .venv during this run. `make PYTHON=...` wins.
VENV   := $(CURDIR)/.venv
PYTHON ?= $(shell if [ -x "$(VENV)/bin/python" ]; then echo "$(VENV)/bin/python"; else echo python3; fi)
BUILD  := build
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
# cmake, ninja and ctest come from pip: with the venv's interpreter they are in .venv/bin.
TOOLS = $(if $(filter $(VENV)/bin/python,$(PYTHON)),PATH="$(VENV)/bin:$$PATH")

.PHONY: all bootstrap configure build test demo bench sanitize clean

all: build

bootstrap:
	@PYTHON="$(PYTHON)" bash scripts/bootstrap.sh

configure: bootstrap
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  $(TOOLS) cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DPython_EXECUTABLE="$$(command -v $(PYTHON))" >/dev/null; \
	fi

build: configure
	@$(TOOLS) cmake --build $(BUILD)

test: build
	$(TOOLS) ctest --test-dir $(BUILD) --output-on-failure
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) -m pytest -q tests/python

demo: configure
	@$(TOOLS) cmake --build $(BUILD) --target quorvin
	@PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) examples/demo.py

bench: build
	@$(TOOLS) cmake --build $(BUILD) --target benches
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# ASan+UBSan (build-asan/) and TSan (build-tsan/) runs; not part of make test.
sanitize: bootstrap
	@$(TOOLS) PYTHON="$(PYTHON)" bash scripts/sanitize.sh

clean:
	rm -rf $(BUILD)
