#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any are missing.
# As root it installs them; otherwise it prints the one apt-get line to run and fails.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev zlib1g-dev
  libexiv2-dev exiv2 libsane-dev sane-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick libjpeg-turbo-progs fonts-dejavu-core poppler-utils
  qt6-translations-l10n locales ccache
  clang-14 libclang-rt-14-dev libhwy-dev
  desktop-file-utils appstream cups printer-driver-cups-pdf
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
$line
