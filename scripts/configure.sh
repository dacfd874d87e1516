#!/usr/bin/env bash
# Configures a build with CMake once the sources it compiles besides our own
# are fetched (scripts/fetch_sources.sh), handing them to it as cache
# variables; CMake itself never fetches anything. The arguments go to cmake,
# e.g. scripts/configure.sh --preset asan, run from the repository root.
set -euo pipefail
sources=$("$(dirname "$0")/fetch_sources.sh")
mapfile -t sources <<<"$sources"
exec cmake "$@" "${sources[@]}"
