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
if [ ${#missing[@]} -gt 0 ]; then
  line="apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && $line" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  $line
fi

# The number-text tests switch to a German locale to show that files never follow it; the
# package brings only its sources, so the locale is generated here.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "The tests need the locale de_DE.UTF-8. Run as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
  fi
fi
