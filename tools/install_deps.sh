#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the example need,
# when they are missing. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev libpng-dev
  texlive-binaries texlive-base texlive-latex-base dvipng latexmk dvisvgm
  poppler-utils ghostscript t1utils strace
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
  clang libclang-rt-14-dev
)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
