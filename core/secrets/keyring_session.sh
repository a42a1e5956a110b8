#!/bin/sh
# Runs the keyring tests of a test binary inside a throw-away D-Bus session, in a temporary
# home so no real keyring is touched. Mode "unlocked" (default) starts an unlocked
# gnome-keyring; mode "hang" offers a Secret Service that never answers.
set -eu
bin=$1
mode=${2:-unlocked}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" NO_AT_BRIDGE=1
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
if [ "$mode" = hang ]; then
  # Activation of this service blocks until the bus gives up (25 s), longer than our wait.
  mkdir -p "$XDG_DATA_HOME/dbus-1/services"
  printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 10\n' \
    >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.secrets.service"
  CORVANE_KEYRING_TEST=hang dbus-run-session -- "$bin" --gtest_brief=1 --gtest_filter='KeyringHang*'
else
  dbus-run-session -- sh -c '
    printf corvane | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    CORVANE_KEYRING_TEST=unlocked "$0" --gtest_brief=1 --gtest_filter="Keyring.*"
  ' "$bin"
fi
