# Wraps CMake so that a newcomer needs nothing else.
JOBS    ?= $(shell nproc)
WERROR  := $(if $(CI),ON,OFF)
PLAIN   ?= build/plain
ASAN    ?= build/asan
DATA    := kelvdata
DEPS    := scripts/install-deps
# More -D options for every configure, e.g. CMAKE_FLAGS=-DCMAKE_CXX_COMPILER=clang++.
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local
DESTDIR ?=
# What install puts under $(DESTDIR)$(PREFIX); the install() rules in CMakeLists.txt match it.
INSTALLED := bin/kelv bin/kelvtool share/man/man1/kelv.1 share/man/man1/kelvtool.1

.PHONY: all build build-asan test test-plain test-asan run tools configure-tools configure \
        configure-asan deps-build deps-test clean install uninstall install-shared \
        uninstall-shared

all: build

deps-build:
	@$(DEPS) build

deps-test:
	@$(DEPS) build test

# Configured on every run: CMake redoes only what changed, and a run that failed half way (a
# package missing) leaves a cache that the next run finishes rather than a build that is
# taken for done. The test builds are asked for explicitly, so that make run never needs
# GoogleTest. An earlier build of the tests stays configured for make run too: make run builds
# the two programs only.
configure-tools: deps-build
	cmake -S . -B $(PLAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELV_WERROR=$(WERROR) $(CMAKE_FLAGS)

configure: deps-test
	cmake -S . -B $(PLAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELV_WERROR=$(WERROR) -DKELV_TESTS=ON \
	  $(CMAKE_FLAGS)

configure-asan: deps-test
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKELV_SANITIZE=ON -DKELV_WERROR=$(WERROR) \
	  -DKELV_TESTS=ON $(CMAKE_FLAGS)

# kelv and kelvtool alone.
tools: configure-tools
	cmake --build $(PLAIN) -j $(JOBS) --target kelv kelvtool

build: configure
	cmake --build $(PLAIN) -j $(JOBS)

build-asan: configure-asan
	cmake --build $(ASAN) -j $(JOBS)

test-plain: build
	cd $(PLAIN) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Both builds; the sanitizer run comes last so its summary line closes the output.
test: test-plain test-asan

# The plain build's suite again with the clock set by libfaketime to dates that catch a test or
# the program reading the calendar wrong: the last minute of a year, a leap day, past the 32-bit
# time_t limit, the last day that two-digit years hold. The library is preloaded directly (the
# faketime wrapper shares one clock between processes through a semaphore, and its offsets go
# wrong when a test starts it again inside). man-db's sandbox refuses a preloaded library;
# MAN_DISABLE_SECCOMP=1 lets man run. CALENDAR_EXCLUDE (a ctest -E regex) leaves out, by name,
# a test that cannot run under a faked clock, each with its reason:
# - Configure.AFailedConfigureIsFinishedByTheNextOne configures the tests afresh, and that runs
#   npm ci against the registry: on 2077-12-31 the registry's certificate has expired
#   (CERT_HAS_EXPIRED), and npm retries until the test times out. It reads no date itself.
# NO_FAKE_STAT=1: the library shares one semaphore between every process the suite starts and
# takes it around each stat() to fake the file times; a test that kills a child with SIGKILL in
# the middle of one leaves it taken, and every other test hangs on its next stat(). No test
# needs faked file times.
# FAKETIME_SHARED: that semaphore and its shared memory are made for the run by
# scripts/fake-clock-objects, open to every user: otherwise each process makes its own, which a
# command run as another member cannot open, and one whose pid comes round again finds the
# leftovers of a killed one and stops. (These two made the shared installation's tests hang now
# and then, and the tests that run a command as another member fail.)
CALENDAR_DATES   := '2027-12-31 23:59:00' '2028-02-29 12:00:00' '2038-01-19 03:14:08' \
                    '2077-12-31 12:00:00'
CALENDAR_EXCLUDE := ^Configure\.AFailedConfigureIsFinishedByTheNextOne$$
FAKETIME_LIB     := /usr/$$LIB/faketime/libfaketime.so.1
.PHONY: test-calendar
test-calendar: build
	@for d in $(CALENDAR_DATES); do \
	  echo "== the suite on $$d"; \
	  clock=kelv-calendar-$$$$; \
	  shared=$$(scripts/fake-clock-objects make $$clock) || exit 1; \
	  (cd $(PLAIN) && LD_PRELOAD='$(FAKETIME_LIB)' FAKETIME="@$$d" FAKETIME_SHARED="$$shared" \
	    NO_FAKE_STAT=1 MAN_DISABLE_SECCOMP=1 \
	    ctest --output-on-failure -j $(JOBS) --timeout 300 \
	    $(if $(CALENDAR_EXCLUDE),-E '$(CALENDAR_EXCLUDE)') > Testing/calendar.log 2>&1); \
	  status=$$?; \
	  scripts/fake-clock-objects remove $$clock; \
	  [ $$status = 0 ] || { cat $(PLAIN)/Testing/calendar.log; exit 1; }; \
	  grep 'tests passed' $(PLAIN)/Testing/calendar.log; \
	done

# Every program in bench/, built optimised without sanitizers; BENCH_ARGS go to each program
# (e.g. BENCH_ARGS=--benchmark_repetitions=5).
BENCH      := build/bench
BENCH_ARGS ?=
# BENCH_CPUS=0,1 runs every benchmark (and what it starts) on those CPUs only.
BENCH_CPUS ?=
PIN        := $(if $(BENCH_CPUS),taskset -c $(BENCH_CPUS),)
BENCHES    := $(shell awk -F'[()]' '/^add_executable/ {print $$2}' bench/CMakeLists.txt | cut -d' ' -f1)

# Configured on every run, so that a program just added to bench/ is known to the build.
# Never with warnings as errors: GCC 12 at -O3 reports overlapping copies inside std::string
# that cannot happen, and the test builds already hold the code to -Werror.
.PHONY: bench
bench:
	@$(DEPS) build test
	@cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DKELV_WERROR=OFF -DKELV_BENCH=ON \
	  $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BENCH) -j $(JOBS) --target $(BENCHES)
	@for b in $(BENCHES); do \
	  echo "== $$b"; $(PIN) $(BENCH)/bin/$$b $(BENCH_ARGS) || exit 1; \
	done

# First run creates the data folder (asks for the system password once), then starts the program there.
run: tools
	@if [ ! -e $(DATA)/kelvpw.dat ]; then $(PLAIN)/bin/kelvtool init $(DATA); fi
	cd $(DATA) && ../$(PLAIN)/bin/kelv

# PREFIX=/usr/local by default; DESTDIR stages the files under another root for packaging.
install: tools
	DESTDIR="$(DESTDIR)" cmake --install $(PLAIN) --prefix "$(PREFIX)" --strip

uninstall:
	rm -f $(addprefix "$(DESTDIR)$(PREFIX)"/,$(INSTALLED))

# The shared installation (scripts/install-shared): kelv set-group-ID GROUP on the data folder
# DATA, which only GROUP may enter. As root; `echo PASSWORD | make install-shared` for a pipe.
GROUP ?= kelv
install-shared uninstall-shared: DATA = /var/lib/kelv
install-shared: tools
	scripts/install-shared install --build $(PLAIN) --prefix "$(PREFIX)" --group "$(GROUP)" \
	  --data "$(DATA)"

uninstall-shared:
	scripts/install-shared uninstall --prefix "$(PREFIX)" --group "$(GROUP)"

clean:
	rm -rf build
