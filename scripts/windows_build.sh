#!/usr/bin/env bash
# Cross-builds Quorvel for 64-bit Windows into BUILD (default:
# build-windows) and packs quorvel-VERSION-win64.zip there: quorvel.exe and
# quorvel-batch.exe, statically linked, with assets\ and a README for
# Windows users. FLTK, libjpeg and Bullet are built from the source of this
# machine's Debian packages, fetched once into the user's cache folder
# (quorvel/sources under $XDG_CACHE_HOME or ~/.cache, as for the Linux
# build); the cross-built libraries are kept beside them in
# quorvel/windows-deps-* and rebuilt only when a source or the toolchain
# changes, so a new checkout on the same machine builds only our own code.
# Installs its Debian packages first. Safe to run again.
# Usage: scripts/windows_build.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-windows}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)

scripts/packages.sh windows
jpeg_source=$(scripts/fetch_source.sh libjpeg-dev CMakeLists.txt)
# The archive may no longer hold the source of the FLTK installed here; then
# the newest FLTK 1.3 of Debian's unstable suite is built.
fltk_source=$(scripts/fetch_source.sh --or-newest-in unstable libfltk1.3-dev CMakeLists.txt)

# The cross-built libraries, one folder a set of sources and toolchain.
key=$(printf '%s\n' "$jpeg_source" "$fltk_source" "$(cat "$toolchain")" \
        "$(x86_64-w64-mingw32-g++-posix --version | head -1)" | sha1sum | cut -c1-12)
deps=$cache/windows-deps-$key
mkdir -p "$cache"
# One cross build of them at a time (two checkouts at once): the second
# finds what the first built.
exec 9> "$cache/.windows-deps"
flock 9
if [ ! -f "$deps/built" ]; then
  rm -rf "$deps"
  work=$(mktemp -d "$cache/windows-work-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cross=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_WINDOWS_DEPS="$deps"
         -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps")
  echo "Cross-building libjpeg from $jpeg_source"
  cmake -S "$jpeg_source" -B "$work/jpeg" "${cross[@]}" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF > "$work/jpeg.log"
  cmake --build "$work/jpeg" -j "$jobs" >> "$work/jpeg.log"
  cmake --install "$work/jpeg" >> "$work/jpeg.log"
  echo "Cross-building FLTK from $fltk_source"
  cmake -S "$fltk_source" -B "$work/fltk" "${cross[@]}" -DOPTION_USE_GL=ON \
        -DOPTION_USE_SYSTEM_LIBJPEG=ON -DOPTION_USE_SYSTEM_LIBPNG=OFF -DOPTION_USE_SYSTEM_ZLIB=OFF \
        -DFLTK_BUILD_TEST=OFF -DOPTION_BUILD_HTML_DOCUMENTATION=OFF -DOPTION_BUILD_PDF_DOCUMENTATION=OFF \
        -DOPTION_BUILD_SHARED_LIBS=OFF > "$work/fltk.log"
  cmake --build "$work/fltk" -j "$jobs" >> "$work/fltk.log"
  cmake --install "$work/fltk" >> "$work/fltk.log"
  # GLM is headers only: the machine's.
  mkdir -p "$deps/include"
  cp -r /usr/include/glm "$deps/include/"
  printf 'libjpeg %s\nFLTK %s\n' "${jpeg_source##*/}" "${fltk_source##*/}" > "$deps/built"
fi
exec 9>&-

echo "Cross-building Quorvel into $build"
scripts/configure.sh -S . -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQUORVEL_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && cpack -G ZIP > /dev/null)
ls "$build"/quorvel-*-win64.zip
