# Set-up, build, run and test on Debian 12. `make run` starts the program, `make test` runs every test.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What building and testing needs; the Debian packages are installed only when missing.
PACKAGES := g++ cmake ninja-build qt6-base-dev libgl-dev xvfb xauth dbus-daemon dbus-bin at-spi2-core

# What the tests mount their small volumes with, and set access lists with; the Wayland desktop they run the window on.
TEST_PACKAGES := exfat-fuse exfatprogs ntfs-3g dosfstools e2fsprogs acl weston qt6-wayland

# Every option is passed on every configure, so a build folder never keeps one from an earlier run.
WERROR_OPTION := -DCORVANE_WERROR=$(if $(filter true,$(CI)),ON,OFF)
OPTIONS := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(WERROR_OPTION) -DCORVANE_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)

# File times in the package come from the last commit, so that one commit always builds the same .deb.
ifndef SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps configure build run test bench install package package-check i386-test windows windows-test clean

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
	cmake -S . -B $(BUILD_DIR) -G Ninja $(OPTIONS) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	$(BUILD_DIR)/app/corvane

test: EXTRA_PACKAGES = $(TEST_PACKAGES)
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

# What Debian's checks say of the package, and two builds of the last commit in two folders compared byte for byte.
package-check: package
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="lintian man-db git"
	lintian --pedantic -I --fail-on error,warning $(BUILD_DIR)/corvane_*.deb
	.ci/check-reproducible

# The engines and their tests built for 32-bit x86 and run here, with Debian's i686 cross compilers and its i386 Qt
# beside the machine's own (multiarch: adds the i386 architecture to dpkg once).
I386_BUILD_DIR ?= build-i386
I386_PACKAGES := g++-i686-linux-gnu qt6-base-dev:i386 dpkg-dev

i386-test:
	@dpkg --print-foreign-architectures | grep -qx i386 || $(SUDO) dpkg --add-architecture i386
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(I386_PACKAGES)"
	cmake -S . -B $(I386_BUILD_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake $(OPTIONS) $(CMAKE_ARGS)
	cmake --build $(I386_BUILD_DIR) --parallel $(JOBS) --target corvane_engine_tests
	ctest --test-dir $(I386_BUILD_DIR) --label-regex '^engines$$' --output-on-failure --parallel $(JOBS)

# Windows, cross-built here: Qt for Windows is built once from Debian's qtbase source and cached in corvane/ under
# XDG_CACHE_HOME (~/.cache); the tests run under Wine.
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build \
    qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils zip unzip nsis wine wine64 xvfb openbox x11-utils

windows: EXTRA_PACKAGES = $(WINDOWS_PACKAGES)
windows: deps
	packaging/windows/build.sh $(WINDOWS_BUILD_DIR) $(WERROR_OPTION) $(CMAKE_ARGS)

windows-test: EXTRA_PACKAGES = $(WINDOWS_PACKAGES)
windows-test: windows
	packaging/windows/test.sh $(WINDOWS_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
