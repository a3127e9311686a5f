#!/usr/bin/env bash
# Builds Steinberg's VST3 validator from Debian's own source package `vst3sdk` (suite trixie)
# and caches the binary outside the repository. Prints the validator's path on stdout.
# Idempotent: a second run only prints the cached path.
#
# On the archive the package's .dsc and .debian.tar.xz are missing while all orig tarballs
# are there, so `apt-get source` is allowed to fail; what we rely on instead is each
# tarball's sha256 from the signed Sources index.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private-apt.sh"

version="${NUVAREL_VST3SDK_DEBIAN_VERSION:-3.7.10.14+~4.13.3-4}"
upstream="${version%-*}"
dest="$cache_root/vst3-validator-$version"
validator="$dest/validator"
jobs="${NUVAREL_VALIDATOR_JOBS:-2}"

if [ -f "$dest/.nuvarel-ready" ] && [ -x "$validator" ]; then echo "$validator"; exit 0; fi

# Build directories configured side by side share the one cache: build it once.
mkdir -p "$cache_root"
exec 9> "$cache_root/vst3-validator.lock"
flock 9
if [ -f "$dest/.nuvarel-ready" ] && [ -x "$validator" ]; then echo "$validator"; exit 0; fi

work="$cache_root/vst3sdk-work"
rm -rf "$work" "$dest"
mkdir -p "$work/download"
setup_private_apt >&2

# Checksums of this exact version, from its own stanza of the signed index.
checksums=$(apt-cache "${apt_opts[@]}" showsrc vst3sdk | awk -v v="$version" '
  BEGIN { RS = ""; FS = "\n" }
  $0 ~ "(^|\n)Package: vst3sdk\n" && index($0, "\nVersion: " v "\n") {
    on = 0
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^Checksums-Sha256:/) { on = 1; continue }
      if (on && $i ~ /^ /) { split($i, f, " "); print f[1], f[3] } else on = 0
    }
    exit
  }')
[ -n "$checksums" ] || { echo "vst3sdk $version is not in the Sources index" >&2; exit 1; }

( cd "$work/download" && apt-get "${apt_opts[@]}" -qq source --download-only "vst3sdk=$version" >&2 ) ||
  echo "apt-get source exited non-zero (expected: no .dsc on the archive); checking the tarballs" >&2

components=(base cmake pluginterfaces public-sdk vstgui4)
for part in "" "${components[@]}"; do
  name="vst3sdk_${upstream}.orig${part:+-$part}.tar.gz"
  expected=$(awk -v n="$name" '$2 == n { print $1 }' <<<"$checksums")
  [ -n "$expected" ] || { echo "no checksum for $name in the Sources index" >&2; exit 1; }
  [ -f "$work/download/$name" ] || { echo "missing $name" >&2; exit 1; }
  sha256_ok "$work/download/$name" "$expected" || { echo "checksum mismatch for $name" >&2; exit 1; }
done

src="$work/src"
mkdir -p "$src"
tar -xzf "$work/download/vst3sdk_${upstream}.orig.tar.gz" -C "$src" --strip-components=1
# The editor library is not needed: the validator is built without VSTGUI.
for part in base cmake pluginterfaces public-sdk; do
  folder="$src/${part/public-sdk/public.sdk}"
  rm -rf "$folder" && mkdir -p "$folder"
  tar -xzf "$work/download/vst3sdk_${upstream}.orig-$part.tar.gz" -C "$folder" --strip-components=1
done

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
  -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_CREATE_PLUGIN_LINK=OFF \
  -DSMTG_RUN_VST_VALIDATOR=OFF >&2
cmake --build "$work/build" --target validator -j "$jobs" >&2

built=$(find "$work/build" -type f -name validator -perm -u+x | head -n 1)
[ -n "$built" ] || { echo "the validator was not built" >&2; exit 1; }
mkdir -p "$dest"
cp "$built" "$validator"
rm -rf "$work"
touch "$dest/.nuvarel-ready"
echo "$validator"
