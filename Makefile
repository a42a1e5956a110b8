# Thin wrapper over CMake presets. `make run` installs and builds only what the programs need;
# `make test` adds the tests, their peers and the benchmarks (scripts/setup --test).
.PHONY: all setup setup-test build test run asan bench fuzz clean

all: build

setup:
	@scripts/setup

setup-test:
	@scripts/setup --test

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

test: setup-test
	@cmake --preset default -DCORVANE_TESTS=ON >/dev/null
	@cmake --build --preset default
	@ctest --preset default

# Serves the bundled example collection from its saved examples and runs corvane-cli on it.
run: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target corvane-cli corvane-example
	@build/cli/corvane-example build/cli/corvane-cli cli/example build

asan: setup-test
	@cmake --preset asan -DCORVANE_TESTS=ON >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

# The libFuzzer targets under fuzz/, built with clang 16 (preset fuzz), each run over its seeds
# and then fuzzed FUZZ_SECONDS seconds (10 when unset), FUZZ_JOBS targets at a time (1 when
# unset): make fuzz FUZZ_SECONDS=600 FUZZ_JOBS=3.
fuzz:
	@scripts/setup --fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz --target fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz

bench: setup-test
	@cmake --preset default -DCORVANE_TESTS=ON >/dev/null
	@cmake --build --preset default
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	@rm -rf build build-asan build-fuzz
