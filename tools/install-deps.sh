#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when
# they are all present. Sourced by run.sh and test.sh.
zentrafel_packages=(
  build-essential cmake ninja-build pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-dejavu-core locales
  libboost-graph-dev  # the street-network benchmark only
  libzip-dev libpugixml-dev unixodbc-dev libsqliteodbc
  odbc-mdbtools pxlib-dev  # Jet databases (the MDB Tools ODBC driver), Paradox tables
  mdbtools                 # mdb-export: the Jet reading benchmark's peer and reference values
)

zentrafel_install_deps() {
  local missing=()
  local p
  for p in "${zentrafel_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
