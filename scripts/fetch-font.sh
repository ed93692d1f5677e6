#!/usr/bin/env bash
# Fetches the built-in font (Ubuntu Light 0.83) from a pinned npm package and checks its SHA-256.
# The build compiles the verified file into the renderer and refuses any other bytes. `npm pack` checks the
# tarball against the registry's integrity hash; the SHA-256 below pins the font itself.
set -euo pipefail

package="ubuntu-fontface@0.1.13"
member="package/fonts/original-pack/Ubuntu-L.ttf"
sha256="b7ec9b9f7cf293ecbc832e998ca4a802adeceb77c661c43ebd23eba1adc3e584"

root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/third_party/downloads/ubuntu-fontface"
font="$dest/Ubuntu-L.ttf"

check() { [ -f "$font" ] && echo "$sha256  $font" | sha256sum --check --status; }

if check; then
  exit 0
fi

if ! command -v npm > /dev/null; then
  echo "fetch-font: npm is needed to fetch $package (the built-in font); install Node.js and npm" >&2
  exit 1
fi
mkdir -p "$dest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "fetch-font: fetching $package"
(cd "$work" && npm pack --silent "$package" > /dev/null)
tarball="$(ls "$work"/*.tgz)"
tar -xzf "$tarball" -C "$work" "$member"
cp "$work/$member" "$font.part"
mv "$font.part" "$font"
if ! check; then
  rm -f "$font"
  echo "fetch-font: $package holds a font whose SHA-256 is not $sha256" >&2
  exit 1
fi
echo "fetch-font: $font verified"
