#!/usr/bin/env bash
# What style_json_bench compares against: Debian's jq. Not needed by the build or the tests.
set -euo pipefail
if ! command -v jq >/dev/null; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends jq >/dev/null
fi
