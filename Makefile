# Entry points. Everything builds out of the source tree, in build/<preset>.
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

.PHONY: all deps build configure test test-direct sanitize tsan bench fuzz faults faults-ci format format-check layers tidy \
        run clean install relocated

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
# seed, JOBS at a time; then FAULTS_PAIR_COUNT trips of the distributed-traction pair of trips/pair-faults.trip and as
# many of the two trains under virtual coupling of trips/coupled-faults.trip, from seed FAULTS_PAIR_FROM on, with the
# faults of the link between the two. One line for each failing seed, then the totals of each.
# `kelvo-sim --faults SEED` (with the systems and the script of the pair) replays one.
FAULTS_FROM ?= 1
FAULTS_COUNT ?= 10000
FAULTS_PAIR_FROM ?= 40001
FAULTS_PAIR_COUNT ?= 2000
PAIR = --system master --add master=trips/pair/master/_param.swp --system slave \
       --add slave=trips/pair/slave/_param.swp trips/pair-faults.trip
COUPLED = --system leader --add leader=trips/virtual/leader/_param.swp --add leader=trips/virtual/virtrt.ini \
          --system follower --add follower=trips/virtual/follower/_param.swp \
          --add follower=trips/virtual/virtrt.ini trips/coupled-faults.trip
faults: build
	@status=0; \
	echo "one system:"; \
	build/release/kelvo-sim --faults-from $(FAULTS_FROM) --faults-count $(FAULTS_COUNT) --jobs $(JOBS) || status=1; \
	echo "the pair:"; \
	build/release/kelvo-sim --faults-from $(FAULTS_PAIR_FROM) --faults-count $(FAULTS_PAIR_COUNT) --jobs $(JOBS) \
	    $(PAIR) || status=1; \
	echo "the coupled trains:"; \
	build/release/kelvo-sim --faults-from $(FAULTS_PAIR_FROM) --faults-count $(FAULTS_PAIR_COUNT) --jobs $(JOBS) \
	    $(COUPLED) || status=1; \
	exit $$status

# What CI runs: 200 seeds of one system and 100 of the pair in the release build, 50 and 20 in the sanitizers'
# build, side by side (both builds must exist: make test and make sanitize). Each may use every processor: the
# release seeds end long before the sanitizers' do, and with half the processors each, the other half would then
# stand idle. The pair's seeds hold trips in which the slave met a cut of the link near a limit.
FAULTS_CI_JOBS ?= $(JOBS)
faults-ci:
	@{ build/release/kelvo-sim --faults-from 1 --faults-count 200 --jobs $(FAULTS_CI_JOBS); one=$$?; \
	   build/release/kelvo-sim --faults-from 40101 --faults-count 100 --jobs $(FAULTS_CI_JOBS) $(PAIR); pair=$$?; \
	   [ $$one -eq 0 ] && [ $$pair -eq 0 ]; } > build/faults-release.txt & \
	release=$$!; \
	{ build/asan/kelvo-sim --faults-from 1 --faults-count 50 --jobs $(FAULTS_CI_JOBS); one=$$?; \
	  build/asan/kelvo-sim --faults-from 40061 --faults-count 20 --jobs $(FAULTS_CI_JOBS) $(PAIR); pair=$$?; \
	  [ $$one -eq 0 ] && [ $$pair -eq 0 ]; } > build/faults-asan.txt; \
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

# The cab in this terminal, in its own copy of the demo, build/release/cab-demo.
run: build
	build/release/kelvo-cab

# An installed tree in PREFIX: the hosts in bin, libkelvo.so in lib, the demo and the trips in share/kelvo. Like a copy
# of build/release, it runs wherever it lies; the cab keeps its own copy of the demo in share/kelvo/cab-demo.
PREFIX ?= /usr/local
install: build
	cmake --install build/release --prefix $(PREFIX)

# What CI runs after the build: a copy of the build's hosts and an installed tree, each run with build/release moved
# out of reach for the while, and the README's host built against the installed tree alone (make build first).
relocated:
	@tests/apps/host_relocated.sh build/release

clean:
	rm -rf build
