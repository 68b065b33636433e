# One command each: `make run` (quendal on the simulated receiver; builds only the programs and
# the peers), `make test` (builds everything, then runs the suite), `make install` and
# `make package`.
BUILD ?= build
SANITIZE ?= OFF
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all deps configure build programs run test bench install package clean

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
	$(BUILD)/quendal/quendal --display=terminal --com2=sim --drive=C:data/drive_c

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# PREFIX=/usr/local by default; DESTDIR works as usual.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb in $(BUILD)/: the programs, the sample data, man pages and bash completion.
package: build
	cmake --build $(BUILD) --target package

bench: build
	BUILD=$(BUILD) bash bench/run

clean:
	rm -rf $(BUILD)
