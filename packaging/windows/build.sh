#!/usr/bin/env bash
# Cross-builds Corvane for 64-bit Windows into BUILD_DIR (build-windows by default) and packs the folder that runs on
# its own as BUILD_DIR/corvane-VERSION-windows-x64.zip. Qt comes from build-qt.sh's cache.
#   build.sh [BUILD_DIR] [extra CMake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:-build-windows}
shift || true
jobs=${JOBS:-$(n=$(nproc); echo $((n < 8 ? n : 8)))}

qt=$("$here/build-qt.sh")
echo "== Qt for Windows: $qt"

# The toolchain file is named afresh each time, so a clone in another place works with the same cached Qt.
"$qt/bin/qt-cmake" -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/mingw-posix.cmake" "$@"
cmake --build "$build" --parallel "$jobs"

# What Windows shows under the executable's Properties: the version resource as linked into Corvane.exe.
exe=$(find "$build" -name Corvane.exe -not -path '*/_CPack_Packages/*' | head -n1)
version_strings=$(x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" /dev/stdout |
    iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n' | awk 'length > 1' |
    awk 'key { print key "=" $0; key = "" }
         /^(ProductName|FileVersion|ProductVersion|InternalName|OriginalFilename|CompanyName)$/ { key = $0 }' |
    paste -sd ' ')
echo "== Version resource of $exe: $version_strings"
expected="FileVersion=0.00.0001 InternalName=Corvane OriginalFilename=Corvane.exe ProductName=Corvane"
expected+=" ProductVersion=0.00.0001"
[ "$version_strings" = "$expected" ] ||
    { echo "windows: Corvane.exe should carry the version resource $expected" >&2; exit 1; }

rm -f "$build"/corvane-*-windows-x64.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/corvane-*-windows-x64.zip)
echo "== $zip"
unzip -l "$zip" | awk 'NR > 3 && $4 != "" { print "    " $4 }' | grep -v -- '----' || true
