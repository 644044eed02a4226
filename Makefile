# Brellix: `make test` builds everything and runs every test but those of the label `session`
# (`make test-session` runs those); `make run` plays the whole game;
# `make play` plays it in a window on the desktop; `make bench` runs the benchmarks and prints their ratios against the baselines;
# `make format` lays every C and C++ source out as .clang-format says.
PRESET ?= default
BUILD  := build/$(PRESET)
STAMP  := build/.deps-installed
JOBS   ?= $(shell nproc)

.PHONY: all build quiet-build test test-session run play play-display run-samples bench format deps clean

all: build

$(STAMP): scripts/install-deps.sh
	bash scripts/install-deps.sh $(STAMP)

deps: $(STAMP)

$(BUILD)/build.ninja: $(STAMP) CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The build ahead of a run: shown only when it does something, so an up-to-date tree leaves the
# terminal to the run's own lines. Errors pass through, and the build's status is the recipe's.
quiet-build: SHELL := /bin/bash
quiet-build: $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) 2>&1 | sed -u -e '/^\[[0-9]*\/[0-9]*\] Re-checking globbed directories\.\.\.$$/d' \
	  -e '/^ninja: no work to do\.$$/d'; exit $${PIPESTATUS[0]}

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE session

# The whole game (build/<preset>/Data, which the gamedata target builds from GameData/Brellix)
# played by one session, GameData/Brellix/input/session.input, to the game's own quit: on the
# OpenGL ES device over Mesa at 480 x 270, its named frames captured into $(RUN)/frames, its
# sound written to $(RUN)/session.wav and its saves under $(RUN)/home, emptied first. The whole
# engine log goes to $(RUN)/player.log; the terminal shows the scenes, the scores and what the run
# wrote (VERBOSE=1 shows the log too). RUN_GRAPHICS=none plays it headless with no captures.
RUN          := $(BUILD)/run
RUN_GRAPHICS ?= gles
# A recording (`-record`, RECORD=FILE) names the screen and the seed it was played at in its
# header: RUN_INPUT=FILE plays it at those. A recording may come from anyone, so a header value
# is taken only in its own form (a screen WxH@S, a seed of digits), a file whose header holds
# another is refused, and every value and name goes on to the shell single-quoted.
RUN_QUOTE     = '$(subst ','\'',$(1))'
RUN_HEADER_AT = $(shell sed -n -E -e '/^[0-9+w]/q' -e 's/^$(1) ($(2))$$/\1/p;t' -e '/^$(1)([[:space:]]|$$)/s/.*/!/p' -- $(call RUN_QUOTE,$(RUN_INPUT)) 2>/dev/null)
RUN_HEADER_OK = $(if $(findstring !,$(2))$(word 2,$(2)),$(error $(RUN_INPUT): a recording whose header's $(1) is not $(3) is not played),$(2))
RUN_HEADER    = $(if $(filter command line environment,$(origin RUN_INPUT)),$(call RUN_HEADER_OK,$(1),$(call RUN_HEADER_AT,$(1),$(2)),$(3)))
RUN_SCREEN   ?= $(or $(call RUN_HEADER,screen,[0-9]+x[0-9]+(@[0-9]+(\.[0-9]+)?)?,WIDTHxHEIGHT@SCALE),480x270@1)
# Each screen has its session, its touches placed for that screen's view.
RUN_INPUT    ?= GameData/Brellix/input/$(if $(filter 480x270@1,$(RUN_SCREEN)),session.input,session-$(RUN_SCREEN).input)
RUN_SEED     := $(or $(call RUN_HEADER,seed,[0-9]+,a whole number),1)
RUN_RECORD   := $(if $(RECORD),-record $(call RUN_QUOTE,$(abspath $(RECORD))))
# RUN_FRAMES=N, when given, stops the run after N frames (its default is the sample scenes').
RUN_LENGTH    = $(if $(filter command line environment,$(origin RUN_FRAMES)),-frames $(call RUN_QUOTE,$(RUN_FRAMES)))
RUN_SESSION  := -screen $(call RUN_QUOTE,$(RUN_SCREEN)) -random-seed $(call RUN_QUOTE,$(RUN_SEED)) -input $(call RUN_QUOTE,$(RUN_INPUT)) \
                -audio-out $(RUN)/session.wav $(RUN_RECORD) $(RUN_LENGTH)
RUN_SHOW     := python3 scripts/run-progress.py --log $(RUN)/player.log $(if $(VERBOSE),--verbose) \
                --audio $(RUN)/session.wav --saves $(RUN)/home/brellix/Documents
run: quiet-build
	@rm -rf $(RUN) && mkdir -p $(RUN)/home
ifeq ($(RUN_GRAPHICS),none)
	@XDG_DATA_HOME=$(abspath $(RUN))/home $(RUN_SHOW) -- $(BUILD)/brellix -bundle $(BUILD) -batchmode -nographics $(RUN_SESSION)
else
	@XDG_DATA_HOME=$(abspath $(RUN))/home $(RUN_SHOW) --frames $(RUN)/frames -- $(BUILD)/brellix -bundle $(BUILD) $(RUN_SESSION) -capture $(RUN)/frames -capture-frames none
endif

# The game in a window on the desktop (X11 or Wayland), played by a person, paced to real time:
# its saves under $(PLAY)/home, kept from one play to the next as a device keeps them, its whole
# log in $(PLAY)/player.log. Without a display it stops with one line. RECORD=FILE keeps the
# session as an input script that `make run RUN_INPUT=FILE` replays.
PLAY := $(BUILD)/play
play: play-display quiet-build
	@mkdir -p $(PLAY)/home
	@XDG_DATA_HOME=$(abspath $(PLAY))/home python3 scripts/run-progress.py --log $(PLAY)/player.log $(if $(VERBOSE),--verbose) \
	  --saves $(PLAY)/home/brellix/Documents -- $(BUILD)/brellix -bundle $(BUILD) -window $(RUN_RECORD)

# Without a desktop `make play` stops with one line (make's own, exit code 2), before building.
play-display:
	$(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(error no display: `make play` needs X11 or Wayland (DISPLAY or WAYLAND_DISPLAY); `make run` plays the game without one))

# The sample scenes (build/<preset>/Samples/Data, from Samples/GameData) played for RUN_FRAMES
# frames with their input script on the OpenGL ES device over Mesa, capturing the frames of
# RUN_CAPTURE (three spread over the run by default) and the script's own named capture into
# $(BUILD)/Samples/frames. SAMPLES_SCENE=canvas (or form) plays that sample scene alone instead,
# built into $(BUILD)/Samples/NAME/Data with vxdata --scenes, with its own script
# (Samples/GameData/input/NAME.input), capturing the script's named frames and the last one into
# $(BUILD)/Samples/NAME/frames. RUN_GRAPHICS=none plays them headless on the null device instead.
RUN_FRAMES   ?= 300
RUN_CAPTURE  ?= $(shell expr $(RUN_FRAMES) / 4),$(shell expr $(RUN_FRAMES) / 2),$(shell expr $(RUN_FRAMES) \* 3 / 4)
SAMPLES_SCENE ?=
ifeq ($(SAMPLES_SCENE),)
SAMPLES_BUNDLE := $(BUILD)/Samples
SAMPLES_INPUT  ?= Samples/GameData/input/sample.input
SAMPLES_CAPTURE := $(RUN_CAPTURE)
else
SAMPLES_BUNDLE := $(BUILD)/Samples/$(SAMPLES_SCENE)
SAMPLES_INPUT  ?= Samples/GameData/input/$(SAMPLES_SCENE).input
SAMPLES_CAPTURE := $(RUN_FRAMES)
endif
# As `make run`: the whole log in the run's folder, the scenes and what the run wrote on the terminal.
SAMPLES_SHOW := python3 scripts/run-progress.py --log $(SAMPLES_BUNDLE)/player.log $(if $(VERBOSE),--verbose)
run-samples: build
ifneq ($(SAMPLES_SCENE),)
	$(BUILD)/vxdata --quiet --scenes=levels/$(SAMPLES_SCENE).json Samples/GameData $(SAMPLES_BUNDLE)/Data
endif
ifeq ($(RUN_GRAPHICS),none)
	@$(SAMPLES_SHOW) -- $(BUILD)/brellix -bundle $(SAMPLES_BUNDLE) -batchmode -nographics -frames $(RUN_FRAMES) -input $(SAMPLES_INPUT)
else
	@rm -rf $(SAMPLES_BUNDLE)/frames
	@$(SAMPLES_SHOW) --frames $(SAMPLES_BUNDLE)/frames -- $(BUILD)/brellix -bundle $(SAMPLES_BUNDLE) -frames $(RUN_FRAMES) -input $(SAMPLES_INPUT) -capture $(SAMPLES_BUNDLE)/frames -capture-frames $(SAMPLES_CAPTURE)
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
