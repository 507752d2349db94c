# The two commands of a new machine: `make run` and `make test`. Each sets everything up first.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-unit test-gui test-asan test-tsan bench fuzz docs format format-check clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-demo $(BUILD)

# Every test: the unit and GUI tests of the normal build, then the unit tests under ASan and
# UBSan, the threaded tests under TSan, and a few seconds of each fuzz target.
test: build
	JOBS=$(JOBS) bash scripts/run-tests $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)

test-unit: build
	cd $(BUILD) && ctest -L unit --output-on-failure -j $(JOBS)

# As many GUI tests at once as the machine's free cores and memory allow (scripts/gui-jobs).
test-gui: build
	cd $(BUILD) && ctest -L gui --output-on-failure -j $$(bash $(CURDIR)/scripts/gui-jobs)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target tavrin_unit_tests
	cd $(ASAN_BUILD) && ctest -L unit --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tavrin_tsan_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest -L tsan --output-on-failure

bench: build
	bash scripts/run-benchmarks $(BUILD)

# Each libFuzzer target for FUZZ_RUNS runs (clang; see scripts/run-fuzz).
FUZZ_RUNS ?= 10000000
fuzz: deps
	JOBS=$(JOBS) bash scripts/run-fuzz build-fuzz $(FUZZ_RUNS)

# Rewrites the API reference pages in docs/api from tools/api/tables.
docs: configure
	cmake --build $(BUILD) --target api_docs

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
