#!/bin/sh
# Runs the keyring tests of the given test binary inside a throw-away D-Bus session with an
# unlocked gnome-keyring, in a temporary home so no real keyring is touched.
set -eu
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" NO_AT_BRIDGE=1
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  printf corvane | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  CORVANE_KEYRING_TEST=1 "$0" --gtest_brief=1 --gtest_filter="Keyring*"
' "$bin"
