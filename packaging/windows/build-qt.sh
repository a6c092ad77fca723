#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64) from Debian's own qtbase source, once, and caches the result outside the
# clone. The host tools (moc, rcc, uic) come from Debian's Qt, so the cached Qt is exactly the version the system has.
#
#   build-qt.sh         prints the cached prefix, building it first if it is missing
# JOBS sets the build's parallelism (8 at most by default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-$(n=$(nproc); echo $((n < 8 ? n : 8)))}

debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
source_package=qt6-base

# Everything that changes the result goes into the cache key: the source version, these options and the toolchain.
configure_options=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_tabletevent=OFF # Debian's source carries no wintab.h
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_opengl=OFF
    -DFEATURE_dynamicgl=OFF # on by default for Windows, and needs OpenGL
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
)
compiler="GCC $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) (g++-mingw-w64-x86-64-posix)"
mingw_runtime=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
key=$({
    echo "$source_package $debian_version"
    echo "$compiler, MinGW-w64 $mingw_runtime"
    printf '%s\n' "${configure_options[@]}"
    cat "$here/mingw-posix.cmake"
} | sha256sum | cut -c1-12)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix=$cache/qt-${debian_version%%+*}-mingw64-$key
notices=$prefix/corvane-qt-notices.txt
[ -f "$prefix/corvane-qt-build.txt" ] && [ -f "$notices" ] && { echo "$prefix"; exit 0; }

# One build at a time per work folder: another `make windows` waits here, then finds the prefix complete.
work=$cache/work-$key
mkdir -p "$cache"
exec 9>"$work.lock"
flock 9
[ -f "$prefix/corvane-qt-build.txt" ] && [ -f "$notices" ] && { echo "$prefix"; exit 0; }

# The notices of the code that Qt compiles in, from the source it was built from.
write_notices() {
    cmake -DSOURCE="$1" -DPACKAGE="$source_package $debian_version" -DOUTPUT="$notices.partial" \
        -P "$here/qt-notices.cmake" && mv "$notices.partial" "$notices"
}
fetch_source() {
    echo "== Fetching Debian's $source_package $debian_version source"
    "$here/debian-source.sh" "$work/apt" "$source_package=$debian_version"
    src=$(find "$work/apt/src" -mindepth 1 -maxdepth 1 -type d | head -n1)
}

# A prefix built before the notices were collected needs only those.
if [ -f "$prefix/corvane-qt-build.txt" ]; then
    rm -rf "$work"
    { fetch_source; write_notices "$src"; } >&2
    rm -rf "$work"
    echo "$prefix"
    exit 0
fi

# The note written last marks a complete prefix; anything else under that name is the rest of a broken build.
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
# Qt's own toolchain file names the one it was configured with: a copy inside the prefix keeps the cache working
# wherever the clone goes.
toolchain=$prefix/corvane-mingw-posix.cmake
cp "$here/mingw-posix.cmake" "$toolchain"
{
    fetch_source

    echo "== Configuring Qt for x86_64-w64-mingw32 (log: $work/configure.log)"
    cmake -S "$src" -B "$work/build" "${configure_options[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 ||
        { tail -n 40 "$work/configure.log"; exit 1; }

    echo "== Building Qt with $jobs jobs (log: $work/build.log)"
    cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; exit 1; }
    cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log"; exit 1; }
    write_notices "$src"
} >&2

{
    echo "Qt for Windows in this folder was built from the Debian source package $source_package, version"
    # shellcheck source=/dev/null
    echo "$debian_version ($(. /etc/os-release && echo "$PRETTY_NAME")), with Debian's patches applied, for"
    echo "x86_64-w64-mingw32 with $compiler and the MinGW-w64 $mingw_runtime runtime."
    echo "Qt is free software under the GNU Lesser General Public License version 3 (Qt-LGPL-3.0.txt), which builds on"
    echo "the GNU General Public License version 3 (LICENSE.txt). Its source is Debian's source package named above,"
    echo "available from any Debian mirror (apt-get source $source_package=$debian_version)."
    echo
    echo "CMake configure options:"
    echo "    ${configure_options[*]}" | sed 's/ -D/\n    -D/g'
    echo
    echo "Toolchain file:"
    sed 's/^/    /' "$here/mingw-posix.cmake"
} >"$prefix/corvane-qt-build.txt.partial"
mv "$prefix/corvane-qt-build.txt.partial" "$prefix/corvane-qt-build.txt"
rm -rf "$work"
echo "$prefix"
