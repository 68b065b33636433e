# One command each: `make run` (quendal on the simulated receiver; builds only the programs and
# the peers), `make test` (builds everything, then runs the suite), `make install` and
# `make package`. Each installs the Debian packages it needs first. Build output is kept in
# $(BUILD)/make.log and shown only when a step fails; `make V=1` shows it as it comes.
BUILD ?= build
SANITIZE ?= OFF
WERROR ?= OFF
JOBS ?= $(shell nproc)
V ?= 0

MAKEFLAGS += --no-print-directory

.PHONY: all deps configure configure-tests build programs run test bench install package format format-check lint clean

all: build

# Runs a step with its output in $(BUILD)/make.log, shown only when the step fails.
# $(1): what the step is, said in one line; $(2): the command.
ifeq ($(V),0)
quietly = mkdir -p $(BUILD) && echo "$(1)" && { $(2); } >$(BUILD)/make.log 2>&1 || \
          { cat $(BUILD)/make.log; echo "make: $(1) failed (the output above is in $(BUILD)/make.log)"; exit 1; }
else
quietly = $(2)
endif

CMAKE_CONFIGURE = cmake -S . -B $(BUILD) -DSUITE_SANITIZE=$(SANITIZE) -DSUITE_WERROR=$(WERROR)

# These stamps exist only once a configure has succeeded, so a configure that failed (a
# package missing, say) runs again on the next make.
CONFIGURED = $(BUILD)/.configured
TESTS_CONFIGURED = $(BUILD)/.configured-tests

deps:
	@bash scripts/install-deps --tests

$(CONFIGURED):
	@bash scripts/install-deps
	@rm -f $(TESTS_CONFIGURED)
	@$(call quietly,configuring $(BUILD)/,$(CMAKE_CONFIGURE))
	@touch $@

# The tests, fuzz-corpus runners and benchmarks, and GoogleTest with them.
$(TESTS_CONFIGURED): $(CONFIGURED)
	@bash scripts/install-deps --tests
	@$(call quietly,configuring $(BUILD)/ with the tests,$(CMAKE_CONFIGURE) -DBUILD_TESTING=ON)
	@touch $@

configure: $(CONFIGURED)

configure-tests: $(TESTS_CONFIGURED)

build: configure-tests
	@$(call quietly,building everything in $(BUILD)/,cmake --build $(BUILD) -j $(JOBS))

# The two programs and the peers, without tests, fuzz targets or benchmarks.
PROGRAMS = quendal ostrxfr receiver-sim olnk-emu line-sim

programs: configure
	@$(call quietly,building $(PROGRAMS),cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS))

run: programs
	@$(BUILD)/quendal/quendal --display=terminal --com2=sim --drive=C:data/drive_c

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# PREFIX=/usr/local by default; DESTDIR works as usual. Only what is installed is built: the
# programs and their man pages.
PREFIX ?= /usr/local
install: configure
	@$(call quietly,building $(PROGRAMS) and their man pages,cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS) man_pages)
	cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb in $(BUILD)/: the programs, the sample data, man pages and bash completion.
package: configure
	@bash scripts/install-deps --package
	@$(call quietly,building $(PROGRAMS) and their man pages,cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS) man_pages)
	@$(call quietly,making the package,cmake --build $(BUILD) --target package)
	@ls $(BUILD)/*.deb

# The layout of every C++ file (.clang-format): `make format` applies it, `make format-check`
# fails on the first file that differs. `make lint` adds the checks of .clang-tidy.
SOURCES = git ls-files '*.cpp' '*.h'
format:
	@bash scripts/install-deps --lint
	@$(SOURCES) | xargs clang-format -i

format-check:
	@bash scripts/install-deps --lint
	@$(SOURCES) | xargs clang-format --dry-run -Werror && echo "format: every C++ file is laid out"

lint: format-check build
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet "^$(CURDIR)/(pc|quendal|ostrxfr|peers|tests|bench|fuzz)/" >$(BUILD)/lint.log 2>&1 \
	  || { grep -E 'warning:|error:' -A3 $(BUILD)/lint.log; echo "make lint: see $(BUILD)/lint.log"; exit 1; }
	@echo "lint: clang-tidy finds nothing"

bench: build
	BUILD=$(BUILD) bash bench/run

clean:
	rm -rf $(BUILD)
