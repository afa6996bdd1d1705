# Quick start: `make tarnwick` runs the disk-space program, `make test` runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc)
PACKAGES   := cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev libgmock-dev shared-mime-info btrfs-progs fonts-dejavu-core
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
TEST_ENV   := QT_QPA_PLATFORM=offscreen LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 TZ=UTC

# The checked build and the fuzz targets: clang with its sanitizer and libFuzzer
# runtimes, and the symbolizer that turns their reports into file:line.
CHECK_PACKAGES := clang-14 libclang-rt-14-dev llvm-14
CLANG_ENV      := CC=clang-14 CXX=clang++-14
SAN_BUILD      ?= build-sanitize
FUZZ_BUILD     ?= build-fuzz
SAN_ENV        := ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
# Seconds each fuzz target runs in `make fuzz`; `make fuzz FUZZ_SECONDS=3600` for a long run.
FUZZ_SECONDS   ?= 60
FUZZ_TARGETS   = $(sort $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp))))

# What the scripts in bench/ time our programs against, and the tools they time and
# count with; `make bench` installs them, the scripts install nothing.
BENCH_PACKAGES := time fd-find gdu xxd strace bc perl python3 linux-perf

.PHONY: all deps deps-check configure build tarnwick zq test test-sanitize fuzz-build fuzz bench clean

all: build

# Installs only what is missing, so a second run installs nothing.
define install-missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

deps-check:
	$(call install-missing,$(PACKAGES) $(CHECK_PACKAGES))

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

tarnwick: configure
	cmake --build $(BUILD) -j $(JOBS) --target tarnwick
	./$(BUILD)/bin/tarnwick

zq: configure
	cmake --build $(BUILD) -j $(JOBS) --target zq
	./$(BUILD)/bin/zq

test: build
	cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer: a report fails the test.
$(SAN_BUILD)/build.ninja: | deps-check
	$(CLANG_ENV) cmake -S . -B $(SAN_BUILD) -G Ninja -DSANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"

test-sanitize: deps-check $(SAN_BUILD)/build.ninja
	$(SAN_ENV) cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(TEST_ENV) $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets, each run for FUZZ_SECONDS from its seed corpus in fuzz/corpus/<name>;
# what a run adds to the corpus stays in fuzz/corpus-run/<name>, a crash in fuzz/crashes/.
$(FUZZ_BUILD)/build.ninja: | deps-check
	$(CLANG_ENV) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DFUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only"

fuzz-build: deps-check $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@mkdir -p fuzz/crashes; failed=""; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p fuzz/corpus-run/$$t; \
	  echo "== $$t: $(FUZZ_SECONDS) s"; \
	  if ! $(TEST_ENV) $(SAN_ENV) ./$(FUZZ_BUILD)/bin/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(CURDIR)/fuzz/crashes/$$t- \
	    $(CURDIR)/fuzz/corpus-run/$$t $(CURDIR)/fuzz/corpus/$$t > fuzz/corpus-run/$$t.log 2>&1; then \
	    failed="$$failed $$t"; tail -n 60 fuzz/corpus-run/$$t.log; \
	  else grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" fuzz/corpus-run/$$t.log; fi; \
	done; \
	if [ -n "$$failed" ]; then echo "Fuzz targets that failed:$$failed"; exit 1; fi

bench: configure
	$(call install-missing,$(BENCH_PACKAGES))
	cmake --build $(BUILD) -j $(JOBS) --target bench

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
