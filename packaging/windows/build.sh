#!/usr/bin/env bash
# Cross-builds Corvane for 64-bit Windows into BUILD_DIR (build-windows by default), packs the folder that runs on
# its own as BUILD_DIR/corvane-VERSION-windows-x64.zip, and the installer for it as
# BUILD_DIR/corvane-VERSION-windows-x64-setup.exe. Qt comes from build-qt.sh's cache.
#   build.sh [BUILD_DIR] [extra CMake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:-build-windows}
shift || true
jobs=${JOBS:-$(n=$(nproc); echo $((n < 8 ? n : 8)))}

qt=$("$here/build-qt.sh")
echo "== Qt for Windows: $qt"

# The same bytes from the same commit, wherever it is built: the last commit's time stands for every time the build
# writes down, and the folders' names stay out of the binaries.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
mkdir -p "$build"
build=$(cd "$build" && pwd)
prefix_map="-ffile-prefix-map=$source_dir=. -ffile-prefix-map=$build=build"

# The toolchain file is named afresh each time, so a clone in another place works with the same cached Qt.
"$qt/bin/qt-cmake" -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/mingw-posix.cmake" \
    -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_EXE_LINKER_FLAGS="-Wl,--no-insert-timestamp" "$@"
cmake --build "$build" --parallel "$jobs"
# shellcheck source=/dev/null
. "$build/corvane-identity.sh" # product, version, version_numbers, package

# What Windows shows under the executable's Properties: the version resource as linked into Corvane.exe.
exe=$build/$product.exe
version_strings=$(x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" /dev/stdout |
    iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n' | awk 'length > 1' |
    awk 'key { print key "=" $0; key = "" }
         /^(ProductName|FileVersion|ProductVersion|InternalName|OriginalFilename|CompanyName)$/ { key = $0 }' |
    paste -sd ' ')
echo "== Version resource of $exe: $version_strings"
expected="FileVersion=$version InternalName=$product OriginalFilename=$product.exe ProductName=$product"
expected+=" ProductVersion=$version"
[ "$version_strings" = "$expected" ] ||
    { echo "windows: $product.exe should carry the version resource $expected" >&2; exit 1; }
grep -q '<longPathAware' "$exe" || { echo "windows: $product.exe carries no application manifest" >&2; exit 1; }

# The folder that runs on its own, every file dated at the commit, packed in one order.
name=$package
stage=$build/package
rm -rf "$stage" "$build/$name.zip" "$build/$name-setup.exe"
cmake --install "$build" --prefix "$stage/$name" >/dev/null
while read -r binary; do
    # Not grep -q: objdump cut off by an early exit of grep would fail the pipeline, and pass the check.
    ! x86_64-w64-mingw32-objdump -h "$binary" | grep '\.debug' >/dev/null ||
        { echo "windows: $binary still has debug sections" >&2; exit 1; }
done < <(find "$stage" -name '*.dll' -o -name '*.exe')
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip=$build/$name.zip
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zip")
echo "== $zip"
unzip -l "$zip" | awk 'NR > 3 && $4 != "" && $4 !~ /\/$/ { print "    " $4 }' | grep -v -- '----' || true

# The installer, from the same folder: what it installs, and what its uninstaller removes again.
files=$build/installer-files.nsh
remove=$build/installer-remove.nsh
(
    cd "$stage/$name"
    find . -type d | LC_ALL=C sort | while read -r dir; do
        sub=${dir#.}
        echo "SetOutPath \"\$INSTDIR${sub//\//\\}\""
        find "$dir" -maxdepth 1 -type f | LC_ALL=C sort | while read -r file; do
            echo "File \"$stage/$name/${file#./}\""
        done
    done >"$files"
    {
        find . -type f | LC_ALL=C sort | while read -r file; do
            file=${file#./}
            echo "Delete \"\$INSTDIR\\${file//\//\\}\""
        done
        find . -mindepth 1 -type d | LC_ALL=C sort -r | while read -r dir; do
            dir=${dir#./}
            echo "RMDir \"\$INSTDIR\\${dir//\//\\}\""
        done
    } >"$remove"
)
setup=$build/$name-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DPRODUCT="$product" -DVERSION="$version" -DVERSION4="${version_numbers//,/.}" \
    -DSOURCE="$stage/$name" -DFILES="$files" -DREMOVE="$remove" -DOUTFILE="$setup" "$here/installer.nsi"
echo "== $setup"
