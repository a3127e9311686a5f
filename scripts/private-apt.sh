#!/usr/bin/env bash
# Shared helpers for fetching Debian *source* packages from the trixie suite without
# touching the system's apt configuration: a private sources list, lists and cache
# directories under the user's cache. Sourced by the fetch scripts.
set -euo pipefail

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/nuvarel"
apt_root="$cache_root/apt"

# The archive address is whatever this machine already uses for Debian.
debian_archive_uri() {
  local src=/etc/apt/sources.list.d/debian.sources uri=""
  if [ -r "$src" ]; then
    uri=$(awk '/^URIs:/ { print $2; exit }' "$src")
  fi
  if [ -z "$uri" ] && [ -r /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "cannot find the Debian archive address in $src" >&2; return 1; }
  echo "$uri"
}

apt_opts=()
setup_private_apt() {
  local uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  uri=$(debian_archive_uri)
  mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/etc/preferences.d"
  echo "deb-src [signed-by=$keyring] $uri trixie main" > "$apt_root/etc/sources.list"
  : > "$apt_root/etc/status"
  apt_opts=(
    -o "Dir::Etc::SourceList=$apt_root/etc/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::Etc::PreferencesParts=$apt_root/etc/preferences.d"
    -o "Dir::State::Lists=$apt_root/lists"
    -o "Dir::State::status=$apt_root/etc/status"
    -o "Dir::Cache=$apt_root/cache"
    -o "APT::Sandbox::User=root"
  )
  apt-get "${apt_opts[@]}" -qq update
}

sha256_ok() { # file expected
  [ "$(sha256sum "$1" | awk '{print $1}')" = "$2" ]
}
