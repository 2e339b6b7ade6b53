# Entry points. Everything builds out of the source tree, in build/<preset>.
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

.PHONY: all deps build configure test test-direct sanitize tsan bench fuzz faults faults-ci format format-check layers tidy run clean

all: build

deps:
	@tools/install_deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release -j $(CTEST_JOBS)

# Every test program run directly, as a user runs it (its tests in one process, those that need a process of their own
# in children of it), then in an order shuffled with DIRECT_SEED; the programs run JOBS at a time.
DIRECT_SEED ?= 1
test-direct: build
	tests/support/run_programs.sh build/release/tests $(JOBS) $(DIRECT_SEED)

sanitize: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(CTEST_JOBS)

tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(CTEST_JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/kelvo_bench_*; do [ -x "$$b" ] && "$$b"; done

# Each fuzz target runs for FUZZ_SECONDS (default 60) from its corpus in fuzz/corpus/<target>. The paths are absolute:
# a target that runs the whole system works in the installation's program folder.
# FUZZ_SEED fixes libFuzzer's random choices, so that a run can be repeated. Each target has a temporary directory of
# its own, removed after it, failed or not.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?= 1
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/fuzz_*; do \
	    name=$$(basename $$f); mkdir -p build/fuzz/corpus/$$name; \
	    tmp=$$(mktemp -d); \
	    TMPDIR=$$tmp $$f -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) -artifact_prefix=$(CURDIR)/ \
	        $(CURDIR)/build/fuzz/corpus/$$name $(CURDIR)/fuzz/corpus/$$name; status=$$?; \
	    rm -rf $$tmp; [ $$status -eq 0 ] || exit 1; \
	done

# The fault campaign: FAULTS_COUNT trips of the demo trip from seed FAULTS_FROM on, each with faults drawn from its
# seed, JOBS at a time; one line for each failing seed, then the totals. `kelvo-sim --faults SEED` replays one.
FAULTS_FROM ?= 1
FAULTS_COUNT ?= 10000
faults: build
	build/release/kelvo-sim --faults-from $(FAULTS_FROM) --faults-count $(FAULTS_COUNT) --jobs $(JOBS)

# What CI runs: 200 seeds in the release build and 50 in the sanitizers' build, side by side (both builds must exist:
# make test and make sanitize). Each may use every processor: the release seeds end long before the sanitizers' do,
# and with half the processors each, the other half would then stand idle.
FAULTS_CI_JOBS ?= $(JOBS)
faults-ci:
	@build/release/kelvo-sim --faults-from 1 --faults-count 200 --jobs $(FAULTS_CI_JOBS) > build/faults-release.txt & \
	release=$$!; \
	build/asan/kelvo-sim --faults-from 1 --faults-count 50 --jobs $(FAULTS_CI_JOBS) > build/faults-asan.txt; \
	asan=$$?; wait $$release; release=$$?; \
	echo "release:"; cat build/faults-release.txt; echo "asan and ubsan:"; cat build/faults-asan.txt; \
	[ $$release -eq 0 ] && [ $$asan -eq 0 ]

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

layers:
	@python3 tools/check_layers.py

tidy: build
	@git ls-files 'src/*.cpp' | xargs clang-tidy -p build/release --quiet

# The cab in this terminal, with the demo installed in build/release/demo.
run: build
	build/release/kelvo-cab

clean:
	rm -rf build
