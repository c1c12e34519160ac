# make run: install what is missing, build (Release), start Tavro.
# make test: the same build, then every test.
# make bench: the benchmarks.  make fuzz SECONDS=600: the MIDI file fuzzer
# (FUZZ=request: the web server's request handling; FUZZ=settings: the settings file at start-up;
# FUZZ=package: whole song packages).

BUILD   ?= build
JOBS    ?= $(shell nproc)
SECONDS ?= 60
FUZZ    ?= midi
CMAKE_ARGS ?=

CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
  CMAKE_ARGS += -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
endif

.PHONY: deps configure build run test bench fuzz clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-tavro.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash scripts/run-bench.sh $(BUILD)

fuzz: deps
	@bash scripts/fuzz.sh $(SECONDS) $(FUZZ)

clean:
	rm -rf $(BUILD) build-fuzz
