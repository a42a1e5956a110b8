# Thin wrapper over CMake presets.
.PHONY: all setup build test run asan bench clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

test: build
	@ctest --preset default

# Serves the bundled example collection from its saved examples and runs corvane-cli on it.
run: build
	@build/cli/corvane-example build/cli/corvane-cli cli/example build

asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

bench: build
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	@rm -rf build build-asan
