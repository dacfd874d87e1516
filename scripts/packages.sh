#!/usr/bin/env bash
# Installs the Debian packages of the named groups that are not installed
# yet (nothing is installed twice). Groups:
#   program    building and running the programs (and ccache, which the build
#              compiles through when it is there)
#   display    a virtual X display and input for the GUI tests and the benchmark
#   mpi        Open MPI, for quorvel-batch-mpi (quorvel-batch never needs it)
#   tests      GoogleTest, the display and mpi groups, a window manager (openbox)
#              and the X tools (x11-utils), and the package checkers
#   hardening  clang and its sanitizer and fuzzer runtimes
#   windows    the cross build for Windows and Wine to test it under
set -euo pipefail

packages=()
for group in "$@"; do
  case "$group" in
    program) packages+=(build-essential dpkg-dev patch cmake ccache libfltk1.3-dev fluid libjpeg-dev libpng-dev
                        libbullet-dev libglm-dev libglu1-mesa-dev libgl1-mesa-dri
                        pkg-config libplplot-dev plplot-driver-cairo) ;;
    display) packages+=(xvfb xauth xdotool) ;;
    mpi) packages+=(libopenmpi-dev openmpi-bin) ;;
    tests) packages+=(libgtest-dev libgmock-dev xvfb xauth xdotool xclip x11-utils openbox libxml2-utils
                      libopenmpi-dev openmpi-bin desktop-file-utils lintian) ;;
    hardening) packages+=(clang libclang-rt-14-dev) ;;
    windows) packages+=(cmake ccache dpkg-dev patch g++-mingw-w64-x86-64-posix libfltk1.3-dev libjpeg-dev libbullet-dev
                        libglm-dev wine wine64 xvfb xauth xdotool imagemagick) ;;
    *) echo "packages.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
