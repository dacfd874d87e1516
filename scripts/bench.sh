#!/usr/bin/env bash
# Sets up and builds Quorvel as it is timed (no tests, no asserts) into
# build-bench/, a folder of its own, then measures its throughput (rolls
# per second and the ratios the targets are stated in) and the idle desktop
# program's CPU. Extra arguments go to the roll benchmark, e.g. --rolls 4000
# or --threads 2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh program display mpi
scripts/setup.sh --preset bench
build=build-bench
./$build/quorvel-batch --bench "$@"
scripts/bullet_bench.sh
scripts/runner_bench.sh
scripts/fit_bench.sh
tests/with_xvfb.sh scripts/idle_cpu.sh $build/quorvel
tests/with_xvfb.sh scripts/watch_cpu.sh $build/quorvel
