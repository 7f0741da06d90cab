#!/usr/bin/env bash
# Installs the Debian 12 packages Zendry builds and tests with, and any packages named as arguments
# (scripts/fuzz.sh adds clang); does nothing when all are present.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 util-linux dbus-daemon
  qt6-base-dev qt6-declarative-dev qt6-image-formats-plugins
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-templates qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qttest qml6-module-qt-labs-settings qml6-module-qtcore qml6-module-qtquick-shapes
  qcoro-qt6-dev libplist-dev libgtest-dev libbenchmark-dev fonts-dejavu-core
  fonts-material-design-icons-iconfont
  libarchive-dev libsodium-dev libssl-dev libsimdjson-dev openssl zip ccache xvfb xdotool
  "$@"
)
# One query for all of them (one per package took seconds at every start of the program).
declare -A present=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then present[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${present[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
