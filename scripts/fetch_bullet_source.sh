#!/usr/bin/env bash
# Fetches the source of the Debian package that this machine's libbullet-dev
# was built from, with Debian's own tools, into CACHE (default: .cache/ in
# the project), and prints the folder of the unpacked source. The machine's
# apt configuration is left alone: apt-get runs on a private sources list
# and state folder, whose archives are the machine's own apt sources with
# deb-src in place of deb. A source already in CACHE is not fetched again.
# Exits 1 with one line on stderr when the source cannot be had.
# Usage: scripts/fetch_bullet_source.sh [CACHE]
set -euo pipefail
cache=${1:-"$(cd "$(dirname "$0")/.." && pwd)/.cache"}

fail() {
  echo "fetch_bullet_source.sh: $*" >&2
  exit 1
}

package=$(dpkg-query -W -f='${source:Package}' libbullet-dev 2>/dev/null) ||
  fail "libbullet-dev is not installed"
version=$(dpkg-query -W -f='${source:Version}' libbullet-dev)
target="$cache/$package-$version"
if [ -f "$target/src/btBulletDynamicsAll.cpp" ]; then
  echo "$target"
  exit 0
fi
command -v dpkg-source > /dev/null || fail "dpkg-source is missing (package dpkg-dev)"

mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/source" "$work/parts"

# The machine's binary archives, as source archives. One-line entries from
# sources.list and *.list, and deb822 stanzas from *.sources (their
# Signed-By kept, so the private lists are checked as the machine's are).
{
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush() {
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
} > "$work/sources.list"

apt=(apt-get -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/parts"
     -o Dir::State="$work/state" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1
     -o APT::Sandbox::User=root)
"${apt[@]}" update > "$work/update.log" 2>&1 ||
  fail "apt-get update on the machine's sources failed: $(tail -1 "$work/update.log")"
(cd "$work/source" && "${apt[@]}" source --download-only "$package=$version") > "$work/source.log" 2>&1 ||
  fail "apt-get source $package=$version failed: $(tail -1 "$work/source.log")"
# dpkg-source checks the files against the .dsc's checksums as it unpacks.
(cd "$work/source" && dpkg-source -x --no-copy ./*.dsc unpacked) > "$work/unpack.log" 2>&1 ||
  fail "dpkg-source could not unpack $package $version: $(tail -1 "$work/unpack.log")"
[ -f "$work/source/unpacked/src/btBulletDynamicsAll.cpp" ] ||
  fail "$package $version has no src/btBulletDynamicsAll.cpp"
rm -rf "$target"
mv "$work/source/unpacked" "$target"
echo "$target"
