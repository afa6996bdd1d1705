# Quick start: `make tarnwick` runs the disk-space program, `make test` runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc)
PACKAGES   := cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev libgmock-dev shared-mime-info
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
TEST_ENV   := QT_QPA_PLATFORM=offscreen LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 TZ=UTC

.PHONY: all deps configure build tarnwick zq test bench clean

all: build

# Installs only what is missing, so a second run installs nothing.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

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

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench

clean:
	rm -rf $(BUILD)
