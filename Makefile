# Wraps CMake so that a newcomer needs nothing else.
JOBS    ?= $(shell nproc)
WERROR  := $(if $(CI),ON,OFF)
PLAIN   := build/plain
ASAN    := build/asan
DATA    := kelvdata

.PHONY: all build build-asan test test-plain test-asan run clean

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
	cd $(PLAIN) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Both builds; the sanitizer run comes last so its summary line closes the output.
test: test-plain test-asan

# First run creates the data folder (asks for the system password once), then starts the program there.
run: build
	@if [ ! -e $(DATA)/kelvpw.dat ]; then mkdir -p $(DATA) && $(PLAIN)/bin/kelvtool init $(DATA); fi
	cd $(DATA) && ../$(PLAIN)/bin/kelv

clean:
	rm -rf build
