# Developer shortcuts. The two set-up commands of the README are the scripts `run.sh` and
# `test.sh`, which need nothing but bash and apt; these targets call them or add to them.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: setup run test bench tsan fuzz format clean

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

# make fuzz TARGET=game_file SECONDS=600: runs one libFuzzer target (clang) for a given time; the
# corpus it grows is kept in build/fuzz/corpus/<target>, started from fuzz/seeds/<target> if present.
TARGET ?= game_file
SECONDS ?= 60
# The longest input tried: the largest seed the writer makes (gamedata::kFuzzMaxLength).
FUZZ_MAX_LEN ?= 1048576
# The memory a run may take: an input that makes a decoder reach past it (a small header claiming a
# huge image, say) is a finding, as on a machine where memory is limited.
FUZZ_RSS_MB ?= 1024
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target fuzz_$(TARGET)
	mkdir -p build/fuzz/corpus/$(TARGET)
	./build/fuzz/fuzz_$(TARGET) -max_total_time=$(SECONDS) -max_len=$(FUZZ_MAX_LEN) -rss_limit_mb=$(FUZZ_RSS_MB) build/fuzz/corpus/$(TARGET) $(wildcard fuzz/seeds/$(TARGET))

# Formats every source file with the project's .clang-format.
format:
	find src tests tools bench fuzz game cmake -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs clang-format -i

clean:
	rm -rf build
