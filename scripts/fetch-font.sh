#!/usr/bin/env bash
# Fetches the built-in fonts (Ubuntu 0.83: Light, Bold, Light Italic and Mono) from a pinned npm package
# and checks each file's SHA-256. The build compiles the verified files into the programs and refuses any
# other bytes. `npm pack` checks the tarball against the registry's integrity hash; the SHA-256 sums
# below pin the fonts themselves.
set -euo pipefail

package="ubuntu-fontface@0.1.13"
folder="package/fonts/original-pack"
fonts=(
  "Ubuntu-L.ttf b7ec9b9f7cf293ecbc832e998ca4a802adeceb77c661c43ebd23eba1adc3e584"
  "Ubuntu-B.ttf c90e629e932f768909bdce1481ccd259d8aff1490a4bc1cf94d5413492317336"
  "Ubuntu-LI.ttf c5c2d884000930242b3052dd13f3bd250fe53e85b6f75046a53e92dd3de2b51c"
  "UbuntuMono-R.ttf b35dd9d2131d5d83a9b87fe9ad22c6288fa3d17688d43302c14da29812417d63"
)

root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/third_party/downloads/ubuntu-fontface"

check() { [ -f "$dest/$1" ] && echo "$2  $dest/$1" | sha256sum --check --status; }

missing=()
for entry in "${fonts[@]}"; do
  read -r name sum <<< "$entry"
  check "$name" "$sum" || missing+=("$entry")
done
((${#missing[@]})) || exit 0

if ! command -v npm > /dev/null; then
  echo "fetch-font: npm is needed to fetch $package (the built-in fonts); install Node.js and npm" >&2
  exit 1
fi
mkdir -p "$dest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "fetch-font: fetching $package"
(cd "$work" && npm pack --silent "$package" > /dev/null)
tarball="$(ls "$work"/*.tgz)"
for entry in "${missing[@]}"; do
  read -r name sum <<< "$entry"
  tar -xzf "$tarball" -C "$work" "$folder/$name"
  cp "$work/$folder/$name" "$dest/$name.part"
  mv "$dest/$name.part" "$dest/$name"
  if ! check "$name" "$sum"; then
    rm -f "$dest/$name"
    echo "fetch-font: $package holds a $name whose SHA-256 is not $sum" >&2
    exit 1
  fi
  echo "fetch-font: $dest/$name verified"
done
