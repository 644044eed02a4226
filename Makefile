# Brellix: `make test` builds everything and runs every test; `make run` runs the game;
# `make bench` runs the benchmarks and prints their ratios against the baselines;
# `make format` lays every C and C++ source out as .clang-format says.
PRESET ?= default
BUILD  := build/$(PRESET)
STAMP  := build/.deps-installed
JOBS   ?= $(shell nproc)

.PHONY: all build test run run-game bench format deps clean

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

# The default Data (built with the rest by the gamedata target) played for a fixed number of
# frames with the sample input script on the OpenGL ES device over Mesa, capturing the frames
# of RUN_CAPTURE (three spread over the run by default) into $(BUILD)/frames; the engine log
# goes to the terminal. RUN_GRAPHICS=none plays it headless on the null device instead.
RUN_FRAMES   ?= 300
RUN_INPUT    ?= GameData/input/sample.input
RUN_GRAPHICS ?= gles
RUN_CAPTURE  ?= $(shell expr $(RUN_FRAMES) / 4),$(shell expr $(RUN_FRAMES) / 2),$(shell expr $(RUN_FRAMES) \* 3 / 4)
run: build
ifeq ($(RUN_GRAPHICS),none)
	$(BUILD)/brellix -bundle $(BUILD) -batchmode -nographics -frames $(RUN_FRAMES) -input $(RUN_INPUT)
else
	rm -rf $(BUILD)/frames
	$(BUILD)/brellix -bundle $(BUILD) -frames $(RUN_FRAMES) -input $(RUN_INPUT) -capture $(BUILD)/frames -capture-frames $(RUN_CAPTURE)
	@ls -1 $(BUILD)/frames/*.png
endif

# The game's own Data (GameData/Brellix, built with the rest by the game_data target), played
# headless for RUN_FRAMES frames with the engine log on the terminal, the first level's course
# by its input script.
run-game: build
	$(BUILD)/brellix -bundle $(BUILD)/Game -batchmode -nographics -frames $(RUN_FRAMES) -input GameData/Brellix/input/session-level01.input

# BENCH_ARGS passes options to the script, e.g. "--only core --min-time 0.05".
bench: build
	python3 scripts/bench-ratios.py $(BUILD) $(BENCH_ARGS)

format: $(STAMP)
	python3 scripts/check-format.py --fix

clean:
	rm -rf build
