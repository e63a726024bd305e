# Developer shortcuts. The two set-up commands of the README are the scripts `run.sh` and
# `test.sh`, which need nothing but bash and apt; these targets call them or add to them.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: setup run test bench tsan fuzz fuzz-all format clean

setup:
	@bash tools/setup.sh

run:
	bash run.sh $(ARGS)

test:
	bash test.sh

bench: setup
	cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DORV_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS) --target orv_bench
	./build/bench/orv_bench $(ARGS)

tsan: setup
	cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DORV_TESTS=ON -DORV_TSAN=ON >/dev/null
	cmake --build build/tsan -j $(JOBS)
	$(if $(FILTER),GTEST_FILTER='*$(FILTER)*',) ctest --test-dir build/tsan --output-on-failure -j $(JOBS)

# make fuzz TARGET=game_file SECONDS=600: builds the libFuzzer targets (clang) and runs one for a given
# time; make fuzz-all SECONDS=60 FUZZ_JOBS=3 runs every target for that time each, FUZZ_JOBS at once
# (TARGETS="json zip" runs only those; FUZZ_KEEP_GOING=1 goes on after a failure), and prints a
# table: target, seconds run, runs, corpus size, result.
# fuzz/run_all.sh runs them: each corpus grows in build/fuzz/corpus/<target>, started from
# fuzz/seeds/<target> if present, and the input that failed a target is left in
# build/fuzz/findings/<target>/.
TARGET ?= game_file
TARGETS ?=
SECONDS ?= 60
FUZZ_JOBS ?= 1
# The longest input tried: the largest seed the writer makes (gamedata::kFuzzMaxLength).
export FUZZ_MAX_LEN ?= 1048576
# The memory a run may take, and the largest single allocation: an input that makes a reader reach
# past it (a small header claiming a huge image, say) is a finding, as on a machine where memory is
# limited.
export FUZZ_RSS_MB ?= 2048
FUZZ_BUILD = CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON >/dev/null
fuzz: setup
	$(FUZZ_BUILD)
	cmake --build build/fuzz -j $(JOBS) --target fuzz_$(TARGET)
	bash fuzz/run_all.sh $(SECONDS) $(TARGET)

fuzz-all: setup
	$(FUZZ_BUILD)
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run_all.sh $(SECONDS) $(TARGETS)

# Formats every source file with the project's .clang-format.
format:
	find src tests tools bench fuzz game cmake -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs clang-format -i

clean:
	rm -rf build
