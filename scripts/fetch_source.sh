#!/usr/bin/env bash
# Fetches the source of the Debian package that this machine's binary
# package PACKAGE was built from, or the source package named by
# src:NAME=VERSION whatever is installed, with Debian's own tools, into CACHE
# (default: quorvel/sources in the user's cache folder, $XDG_CACHE_HOME or
# ~/.cache, so that every checkout on the machine shares it), and prints the
# folder of the unpacked source, which must hold the file MARKER. The machine's apt configuration
# is left alone: apt-get runs on a private sources list and state folder,
# whose archives are the machine's own apt sources with deb-src in place of
# deb. A source already in CACHE is not fetched again.
#
# With --or-newest-in SUITE, when the archives no longer have the installed
# version's source, the newest source of the package in SUITE (say,
# unstable) of the machine's Debian archive is fetched instead, with a line
# on stderr that says so.
#
# Exits 1 with one line on stderr when the source cannot be had.
# Usage: scripts/fetch_source.sh [--or-newest-in SUITE] PACKAGE MARKER [CACHE]
#   e.g. scripts/fetch_source.sh libbullet-dev src/btBulletDynamicsAll.cpp
#        scripts/fetch_source.sh src:musl=1.2.3-1 src/math/sinf.c
set -euo pipefail

fail() {
  echo "fetch_source.sh: $*" >&2
  exit 1
}

fallback=
if [ "${1:-}" = --or-newest-in ]; then
  fallback=${2:?}
  shift 2
fi
[ $# -ge 2 ] || fail "usage: fetch_source.sh [--or-newest-in SUITE] PACKAGE MARKER [CACHE]"
binary=$1
marker=$2
cache=${3:-"${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/sources"}

if [[ $binary == src:*=* ]]; then
  package=${binary#src:}
  version=${package#*=}
  package=${package%%=*}
else
  package=$(dpkg-query -W -f='${source:Package}' "$binary" 2>/dev/null) ||
    fail "$binary is not installed"
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
fi
# An epoch (1:) is not part of a folder's name.
target="$cache/$package-${version#*:}"
# Prints the source's folder when the cache has it.
cached() {
  if [ -f "$target/$marker" ]; then
    echo "$target"
    return 0
  fi
  if [ -n "$fallback" ] && [ -f "$cache/$package.$fallback" ]; then
    kept=$(cat "$cache/$package.$fallback")
    if [ -f "$kept/$marker" ]; then
      echo "$kept"
      return 0
    fi
  fi
  return 1
}
cached && exit 0
command -v dpkg-source > /dev/null || fail "dpkg-source is missing (package dpkg-dev)"

# One fetch at a time into a cache (two checkouts set up at once): the
# second finds what the first fetched.
mkdir -p "$cache"
exec 9> "$cache/.fetching"
flock 9
cached && exit 0
work=$(mktemp -d "$cache/fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/source" "$work/parts"

# Writes the private sources list: the machine's binary archives, as source
# archives. One-line entries from sources.list and *.list, and deb822
# stanzas from *.sources (their Signed-By kept, so the private lists are
# checked as the machine's are). Given a suite, only the entries of the
# machine's own release are kept, with that suite in place of theirs.
write_sources() {
  local suite=${1:-} codename=
  if [ -n "$suite" ]; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || fail "the machine's release has no code name"
  fi
  rm -f "$work/parts/"*
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    if [ -z "$suite" ]; then
      sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$file"
    else
      # deb [options] URI SUITE COMPONENTS...
      awk -v release="$codename" -v suite="$suite" '
        $1 == "deb" {
          i = 2  # the URI, after any [options]
          if ($2 ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
          if ($(i + 1) == release) { $1 = "deb-src"; $(i + 1) = suite; print }
        }' "$file"
    fi
  done > "$work/sources.list"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v release="$codename" -v suite="$suite" '
      function flush() {
        if (suite != "") {
          if ((" " suites " ") !~ (" " release " ")) uris = ""
          suites = suite
        }
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "")
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n%s\n", uris, suites, components,
                 (signed != "" ? "Signed-By: " signed "\n" : "")
        types = uris = suites = components = signed = enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { key = tolower($1); sub(/^[^:]*:[[:space:]]*/, "") }
      key == "types:" { types = $0 } key == "uris:" { uris = $0 } key == "suites:" { suites = $0 }
      key == "components:" { components = $0 } key == "signed-by:" { signed = $0 }
      key == "enabled:" { enabled = tolower($0) }
      END { flush() }
    ' "$file" > "$work/parts/$(basename "$file")"
  done
}

apt=(apt-get -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/parts"
     -o Dir::State="$work/state" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1
     -o APT::Sandbox::User=root)

# Downloads PACKAGE[=VERSION] into $work/source with the list written last.
download() {
  rm -rf "$work/source" && mkdir "$work/source"
  "${apt[@]}" update > "$work/update.log" 2>&1 ||
    { echo "apt-get update on the machine's sources failed: $(tail -1 "$work/update.log")"; return 1; }
  (cd "$work/source" && "${apt[@]}" source --download-only "$1") > "$work/source.log" 2>&1 ||
    { echo "apt-get source $1 failed: $(tail -1 "$work/source.log")"; return 1; }
}

write_sources
if ! why=$(download "$package=$version"); then
  [ -n "$fallback" ] || fail "$why"
  write_sources "$fallback"
  newer=$(download "$package") || fail "$why; and from $fallback: $newer"
  dsc=$(cd "$work/source" && ls ./*.dsc)
  version=$(sed -n 's/^Version: //p' "$work/source/$dsc" | head -1)
  target="$cache/$package-${version#*:}"
  echo "fetch_source.sh: $package's source at the installed version could not be had ($why), so $version from $fallback is used" >&2
fi
# dpkg-source checks the files against the .dsc's checksums as it unpacks.
(cd "$work/source" && dpkg-source -x --no-copy ./*.dsc unpacked) > "$work/unpack.log" 2>&1 ||
  fail "dpkg-source could not unpack $package $version: $(tail -1 "$work/unpack.log")"
[ -f "$work/source/unpacked/$marker" ] ||
  fail "$package $version has no $marker"
rm -rf "$target"
mv "$work/source/unpacked" "$target"
[ -z "$fallback" ] || echo "$target" > "$cache/$package.$fallback"
echo "$target"
