# Quorvane: make run | make check | make bench | make shots | make fuzz
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Seconds each fuzz target runs in make fuzz (0: only build them).
FUZZ_TIME ?= 180

.PHONY: all setup configure build run check bench shots fuzz clean

all: build

setup:
	@./scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./scripts/run $(ARGS)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

bench: build
	./scripts/bench

shots: build
	./scripts/shots

fuzz: setup
	FUZZ_TIME=$(FUZZ_TIME) ./scripts/fuzz

clean:
	rm -rf $(BUILD)
