#!/usr/bin/env bash
# Fetches JUCE 8.0.6 from Debian's own source package (suite trixie), applies Debian's
# patches (system zlib/libpng/libjpeg) and caches the tree outside the repository.
# Prints the path of the JUCE tree on stdout. Idempotent.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private-apt.sh"

revision="${NUVAREL_JUCE_DEBIAN_VERSION:-8.0.6+ds-2}"
orig_sha256=4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
dest="$cache_root/juce-8.0.6"

if [ -f "$dest/.nuvarel-ready" ]; then echo "$dest"; exit 0; fi

work="$cache_root/juce-download"
rm -rf "$work" "$dest"
mkdir -p "$work"
setup_private_apt >&2
( cd "$work" && apt-get "${apt_opts[@]}" -qq source --download-only "juce=$revision" >&2 )
orig=$(ls "$work"/juce_8.0.6*.orig.tar.* | head -n 1)
sha256_ok "$orig" "$orig_sha256" || { echo "checksum mismatch for $orig" >&2; exit 1; }
dsc=$(ls "$work"/juce_*.dsc | head -n 1)

( cd "$work" && dpkg-source --no-copy -x "$dsc" juce-tree >&2 )
mv "$work/juce-tree" "$dest"
rm -rf "$work"
touch "$dest/.nuvarel-ready"
echo "$dest"
