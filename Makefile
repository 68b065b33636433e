# One command each: `make run` (quendal on the simulated receiver) and `make test`.
BUILD ?= build
SANITIZE ?= OFF
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@bash scripts/install-deps
	cmake -S . -B $(BUILD) -DSUITE_SANITIZE=$(SANITIZE) -DSUITE_WERROR=$(WERROR)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/quendal/quendal --display=terminal --com2=sim --drive=C:data/drive_c

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

bench: build
	BUILD=$(BUILD) bash bench/run

clean:
	rm -rf $(BUILD)
