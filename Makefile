# Wraps CMake so that a newcomer needs nothing else.
JOBS    ?= $(shell nproc)
WERROR  := $(if $(CI),ON,OFF)
PLAIN   := build/plain
ASAN    := build/asan
DATA    := kelvdata
# The end-to-end runs drive the real program in tmux and now and then lose a screen to the
# terminal's timing; a test that fails is run again (twice at most) before it counts as failed.
RETRY   := --repeat until-pass:3
PREFIX  ?= /usr/local
DESTDIR ?=
# What install puts under $(DESTDIR)$(PREFIX); the install() rules in CMakeLists.txt match it.
INSTALLED := bin/kelv bin/kelvtool share/man/man1/kelv.1 share/man/man1/kelvtool.1

.PHONY: all build build-asan test test-plain test-asan run clean install uninstall

all: build

$(PLAIN)/CMakeCache.txt:
	cmake -S . -B $(PLAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELV_WERROR=$(WERROR)

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKELV_SANITIZE=ON -DKELV_WERROR=$(WERROR)

build: $(PLAIN)/CMakeCache.txt
	cmake --build $(PLAIN) -j $(JOBS)

build-asan: $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

test-plain: build
	cd $(PLAIN) && ctest --output-on-failure -j $(JOBS) $(RETRY)

test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) $(RETRY)

# Both builds; the sanitizer run comes last so its summary line closes the output.
test: test-plain test-asan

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
	@cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DKELV_WERROR=OFF > /dev/null
	@test -f $(BENCH)/bench/Makefile -o -f $(BENCH)/bench/build.ninja || \
	  { echo "make bench: Google Benchmark not found (Debian package libbenchmark-dev)"; exit 1; }
	cmake --build $(BENCH) -j $(JOBS) --target $(BENCHES)
	@for b in $(BENCHES); do \
	  echo "== $$b"; $(PIN) $(BENCH)/bin/$$b $(BENCH_ARGS) || exit 1; \
	done

# First run creates the data folder (asks for the system password once), then starts the program there.
run: build
	@if [ ! -e $(DATA)/kelvpw.dat ]; then mkdir -p $(DATA) && $(PLAIN)/bin/kelvtool init $(DATA); fi
	cd $(DATA) && ../$(PLAIN)/bin/kelv

# PREFIX=/usr/local by default; DESTDIR stages the files under another root for packaging.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(PLAIN) --prefix "$(PREFIX)"

uninstall:
	rm -f $(addprefix "$(DESTDIR)$(PREFIX)"/,$(INSTALLED))

clean:
	rm -rf build
