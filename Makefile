# make run   - install what is missing, build, start the runtime on the demo task
# make design - install what is missing, build, start the design program
#              without a task
# make test  - install what is missing, build with sanitizers, run every test:
#              the fast tier, then the slow tier
# make test-fast - the same build, the tests but the slow tier
# make test-slow - the same build, then the slow tier (long damage sweeps,
#              killed writers)
# make tsan  - build the report-reading thread tests with ThreadSanitizer in
#              build/tsan and run them
# make bench - build and run the benchmarks

JOBS ?= $(shell nproc)
GEN := -G Ninja
RUN_DIR := build/release
TEST_DIR := build/asan
BENCH_DIR := build/bench
TSAN_DIR := build/tsan
# The suites that read and free report files on the task's helper threads,
# and the one that deflates beside its writer.
TSAN_SUITES := ReportCrew|ReportFileLoader|ReportTablesOfATask|TaskPackageTest|DemoTaskTest|ThreadedCompression

export ASAN_OPTIONS := detect_leaks=1:abort_on_error=0:strict_string_checks=0
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

.PHONY: all deps run design test test-fast test-build test-slow tsan bench build clean

all: build

deps:
	bash scripts/install-deps.sh

$(RUN_DIR)/build.ninja:
	cmake -S . -B $(RUN_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYS_TESTS=OFF

build: deps $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS)

run: build
	$(RUN_DIR)/bin/Ostrel samples/Demo.QRP

design: build
	$(RUN_DIR)/bin/Brannick

# The test builds keep line tables only (-g1): sanitizer reports still name
# each frame's function, file and line, and compiling costs a sixth less
# (every object file loads the precompiled headers' debug information).
# A build folder made with cmake directly keeps full debug information.
LINES_ONLY := -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1

test-build: deps
	cmake -S . -B $(TEST_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DSYS_SANITIZE=ON -DSYS_WERROR=ON $(LINES_ONLY)
	cmake --build $(TEST_DIR) -j $(JOBS)

test: test-fast test-slow

test-fast: test-build
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600 -LE '^slow$$'

test-slow: test-build
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600 -L '^slow$$'

tsan: deps
	cmake -S . -B $(TSAN_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DSYS_TSAN=ON -DSYS_WERROR=ON $(LINES_ONLY)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target thread_tests
	cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R '^($(TSAN_SUITES))$$'

bench: deps
	cmake -S . -B $(BENCH_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DSYS_TESTS=OFF -DSYS_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@set -e; for b in $(BENCH_DIR)/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; "$$b"; fi; done

clean:
	rm -rf build
