# Entry points. Everything builds out of the source tree, in build/<preset>.
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

.PHONY: all deps build configure test sanitize tsan bench fuzz format format-check layers tidy run clean

all: build

deps:
	@tools/install_deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release -j $(CTEST_JOBS)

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
