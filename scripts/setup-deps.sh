#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6svg6
  qt6-pdf-dev qt6-image-formats-plugins qt6-qpa-plugins qt6-translations-l10n
  qt6-charts-dev libqt6opengl6-dev # the overview's charts; Qt Charts' CMake package asks for Qt OpenGL
  libfreexl-dev libquazip1-qt6-dev libxlsxwriter-dev libtiff-dev
  zlib1g-dev # the readers' tests make zip files that unpack to a gigabyte
  qtkeychain-qt6-dev libbenchmark-dev
  libmariadb-dev python3-xlwt python3-openpyxl python3-odf
  mariadb-server mariadb-client
  python3 # the pricing test checks against an independent computation in Python
  fonts-liberation2 fonts-dejavu-core poppler-utils
  libreoffice-writer-nogui libreoffice-calc-nogui libtiff-tools # readers of our documents in the interop test
  xauth xvfb
  dpkg-dev desktop-file-utils # the workstation package: dependencies read by dpkg-shlibdeps, its desktop entry checked
  openssl # certificates of the encrypted-link test
  xdg-utils # xdg-email hands documents to the workstation's mail program
)
# Extra groups for scripts that need more: db.sh cluster, fuzz.sh.
for group in "$@"; do
  case "$group" in
    cluster) PACKAGES+=(galera-4 rsync) ;;
    fuzz) PACKAGES+=(clang libclang-rt-14-dev) ;;
    *) echo "setup-deps.sh: unknown group $group" >&2; exit 1 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Wait for another installer (a second checkout, unattended upgrades) instead of failing.
apt=(apt-get -o DPkg::Lock::Timeout=600)
$SUDO "${apt[@]}" update -qq
$SUDO "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"

# The Debian package starts a system-wide server; we run our own private one instead.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now mariadb >/dev/null 2>&1 || true
fi
