# Set-up, build, run and test on Debian 12. `make run` starts the program, `make test` runs every test.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What building and testing needs; the Debian packages are installed only when missing.
PACKAGES := g++ cmake ninja-build qt6-base-dev libgl-dev xvfb xauth dbus-daemon dbus-bin at-spi2-core

ifeq ($(CI),true)
CMAKE_ARGS += -DCORVANE_WERROR=ON
endif
ifeq ($(SANITIZE),1)
CMAKE_ARGS += -DCORVANE_SANITIZE=ON
endif

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps configure build run test bench install package windows windows-test clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	$(BUILD_DIR)/app/corvane

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

bench: EXTRA_PACKAGES = time coreutils libx11-dev
bench: build
	bench/run-bench.sh $(BUILD_DIR)/bench/corvane-bench

# PREFIX=/usr/local by default; DESTDIR works as usual.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: EXTRA_PACKAGES = dpkg-dev file
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Windows, cross-built here: Qt for Windows is built once from Debian's qtbase source and cached in corvane/ under
# XDG_CACHE_HOME (~/.cache); the tests run under Wine.
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build \
    qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils zip unzip nsis wine wine64 xvfb openbox x11-utils

windows: EXTRA_PACKAGES = $(WINDOWS_PACKAGES)
windows: deps
	packaging/windows/build.sh $(WINDOWS_BUILD_DIR) $(CMAKE_ARGS)

windows-test: EXTRA_PACKAGES = $(WINDOWS_PACKAGES)
windows-test: windows
	packaging/windows/test.sh $(WINDOWS_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
