# One command each: `make run` (quendal on the simulated receiver; builds only the programs and
# the peers) and `make test` (builds everything, then runs the suite).
BUILD ?= build
SANITIZE ?= OFF
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all deps configure build programs run test bench clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@bash scripts/install-deps
	cmake -S . -B $(BUILD) -DSUITE_SANITIZE=$(SANITIZE) -DSUITE_WERROR=$(WERROR)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The two programs and the peers, without tests, fuzz targets or benchmarks.
PROGRAMS = quendal ostrxfr receiver-sim olnk-emu line-sim

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

run: programs
	$(BUILD)/quendal/quendal --com2=sim --drive=C:data/drive_c

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

bench: build
	BUILD=$(BUILD) bash bench/run

clean:
	rm -rf $(BUILD)
