#!/usr/bin/env bash
# Fetches the sources the build compiles besides our own (see
# fetch_source.sh; kept in the user's cache, so once per machine and
# package version) and prints the CMake arguments that name them, one a
# line:
#   -DQUORVEL_MATH_SOURCE_DIR=DIR  musl's math functions, which every roll
#                                  uses: without them nothing is built, so
#                                  this exits 1 with the reason
#   -DQUORVEL_BULLET_SOURCE=DIR    Bullet's; empty when it cannot be had
#                                  (with a line on stderr that says why),
#                                  and the build takes the system's Bullet
# scripts/configure.sh passes them on to CMake.
# Usage: scripts/fetch_sources.sh [CACHE]
set -euo pipefail
here=$(dirname "$0")
# The one place that names musl's package and version.
musl=$(sed -n 's/^set(QUORVEL_MUSL_SOURCE_PACKAGE "\(.*\)")$/\1/p' "$here/../cmake/portable_math.cmake")
math=$("$here/fetch_source.sh" "$musl" src/math/sinf.c "$@")
echo "-DQUORVEL_MATH_SOURCE_DIR=$math"
if bullet=$("$here/fetch_source.sh" libbullet-dev src/btBulletDynamicsAll.cpp "$@"); then
  echo "-DQUORVEL_BULLET_SOURCE=$bullet"
else
  echo "fetch_sources.sh: without Bullet's source the build links the system's shared Bullet" >&2
  echo "-DQUORVEL_BULLET_SOURCE="
fi
