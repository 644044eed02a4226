# Brellix: `make test` builds everything and runs every test; `make run` runs the game;
# `make bench` runs the benchmarks and prints their ratios against the baselines.
PRESET ?= default
BUILD  := build/$(PRESET)
STAMP  := build/.deps-installed
JOBS   ?= $(shell nproc)

.PHONY: all build test run bench deps clean

all: build

$(STAMP): scripts/install-deps.sh
	bash scripts/install-deps.sh $(STAMP)

deps: $(STAMP)

$(BUILD)/build.ninja: $(STAMP) CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The default Data (built with the rest by the gamedata target) played headless for a
# fixed number of frames with the sample input script; the engine log goes to the terminal.
RUN_FRAMES ?= 300
RUN_INPUT  ?= GameData/input/sample.input
run: build
	$(BUILD)/brellix -bundle $(BUILD) -batchmode -nographics -frames $(RUN_FRAMES) -input $(RUN_INPUT)

bench: build
	python3 scripts/bench-ratios.py $(BUILD)

clean:
	rm -rf build
