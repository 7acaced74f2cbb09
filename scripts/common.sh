# Shared by the scripts. Sourcing it moves to the top of the repository.
# shellcheck shell=bash
set -euo pipefail
export LC_ALL=C
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# need PACKAGE...: installs those of the Debian packages that are missing.
need() {
  local package missing=() as_root=()
  for package; do
    [[ $(dpkg-query -W -f '${Status}' "$package" 2>/dev/null) == *"ok installed"* ]] && continue
    # A tool may also come from elsewhere, such as a cluster's module system.
    [[ $(type -t "$package") == file ]] && continue
    missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  echo "Installing missing Debian packages: ${missing[*]}"
  ((EUID == 0)) || as_root=(sudo)
  if ! { "${as_root[@]}" apt-get update -qq &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -qq --no-install-recommends "${missing[@]}"; }; then
    echo "Could not install them. Please install these and try again: ${missing[*]}" >&2
    exit 1
  fi
}

# build DIRECTORY TARGET [CMAKE_OPTION...]
build() {
  echo "Building $2 in $1/"
  cmake -S . -B "$1" "${@:3}" >/dev/null
  cmake --build "$1" --target "$2" --parallel "$(nproc)" >/dev/null
}
