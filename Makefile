# Brellix: `make test` builds everything and runs every test; `make run` plays the whole game;
# `make bench` runs the benchmarks and prints their ratios against the baselines;
# `make format` lays every C and C++ source out as .clang-format says.
PRESET ?= default
BUILD  := build/$(PRESET)
STAMP  := build/.deps-installed
JOBS   ?= $(shell nproc)

.PHONY: all build test test-session run run-samples bench format deps clean

all: build

$(STAMP): scripts/install-deps.sh
	bash scripts/install-deps.sh $(STAMP)

deps: $(STAMP)

$(BUILD)/build.ninja: $(STAMP) CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE session

# The whole game (build/<preset>/Data, which the gamedata target builds from GameData/Brellix)
# played by one session, GameData/Brellix/input/session.input, to the game's own quit: on the
# OpenGL ES device over Mesa at 480 x 270, its named frames captured into $(RUN)/frames, its
# sound written to $(RUN)/session.wav and its saves under $(RUN)/home, emptied first; the engine
# log goes to the terminal. RUN_GRAPHICS=none plays it headless with no captures.
RUN          := $(BUILD)/run
RUN_GRAPHICS ?= gles
RUN_SCREEN   ?= 480x270@1
# Each screen has its session, its touches placed for that screen's view.
RUN_INPUT    ?= GameData/Brellix/input/$(if $(filter 480x270@1,$(RUN_SCREEN)),session.input,session-$(RUN_SCREEN).input)
RUN_SESSION  := -screen $(RUN_SCREEN) -random-seed 1 -input $(RUN_INPUT) -audio-out $(RUN)/session.wav
run: build
	rm -rf $(RUN) && mkdir -p $(RUN)/home
ifeq ($(RUN_GRAPHICS),none)
	XDG_DATA_HOME=$(abspath $(RUN))/home $(BUILD)/brellix -bundle $(BUILD) -batchmode -nographics $(RUN_SESSION)
else
	XDG_DATA_HOME=$(abspath $(RUN))/home $(BUILD)/brellix -bundle $(BUILD) $(RUN_SESSION) -capture $(RUN)/frames -capture-frames none
	@ls -1 $(RUN)/frames/*.png
endif

# The sample scenes (build/<preset>/Samples/Data, from Samples/GameData) played for RUN_FRAMES
# frames with their input script on the OpenGL ES device over Mesa, capturing the frames of
# RUN_CAPTURE (three spread over the run by default) into $(BUILD)/Samples/frames.
# RUN_GRAPHICS=none plays them headless on the null device instead.
RUN_FRAMES   ?= 300
RUN_CAPTURE  ?= $(shell expr $(RUN_FRAMES) / 4),$(shell expr $(RUN_FRAMES) / 2),$(shell expr $(RUN_FRAMES) \* 3 / 4)
SAMPLES_INPUT ?= Samples/GameData/input/sample.input
run-samples: build
ifeq ($(RUN_GRAPHICS),none)
	$(BUILD)/brellix -bundle $(BUILD)/Samples -batchmode -nographics -frames $(RUN_FRAMES) -input $(SAMPLES_INPUT)
else
	rm -rf $(BUILD)/Samples/frames
	$(BUILD)/brellix -bundle $(BUILD)/Samples -frames $(RUN_FRAMES) -input $(SAMPLES_INPUT) -capture $(BUILD)/Samples/frames -capture-frames $(RUN_CAPTURE)
	@ls -1 $(BUILD)/Samples/frames/*.png
endif

# The whole session on Mesa with its checks (the CTest label `session`, left out of `make test`
# for its time; `make test` plays it headless).
test-session: build
	ctest --test-dir $(BUILD) --output-on-failure -L session -j $(JOBS)

# BENCH_ARGS passes options to the script, e.g. "--only core --min-time 0.05".
bench: build
	python3 scripts/bench-ratios.py $(BUILD) $(BENCH_ARGS)

format: $(STAMP)
	python3 scripts/check-format.py --fix

clean:
	rm -rf build
