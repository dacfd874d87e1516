#!/usr/bin/env bash
# Cross-builds the Windows zip (scripts/windows_build.sh), then tests it
# under Wine on a virtual display: the batch runner, its faces against the
# Linux build's, and the desktop program; and checks that both programs take
# a roll's math functions from their own portable versions. Builds the Linux
# programs it compares with into ./build when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
scripts/windows_build.sh
echo "Cross build: $(( $(date +%s) - start )) s"
[ -x build/quorvel-batch ] && [ -x build/x_close_window ] || scripts/setup.sh
tests/math_symbols_test.sh build-windows/quorvel.exe build-windows/quorvel-batch.exe
zip=$(ls "$PWD"/build-windows/quorvel-*-win64.zip)
echo "Zip: $(stat -c %s "$zip") bytes"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  tests/windows/wine_test.sh "$zip" "$PWD/build/quorvel-batch" "$PWD/build/x_close_window"
