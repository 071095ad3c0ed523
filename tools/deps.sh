#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are installed. As root it
# installs what is missing; otherwise it prints the apt-get line.
#
#   tools/deps.sh          everything: the build, the tests, the fuzz compiler
#   tools/deps.sh run      only what building and running the programs needs
#   tools/deps.sh --list [run]   prints the packages of that set, one a line
set -euo pipefail
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
run_packages=(cmake ninja-build g++ pkg-config libncurses-dev nlohmann-json3-dev)
test_packages=(libgtest-dev libgmock-dev libvterm-dev tmux clang-16 libclang-rt-16-dev neovim locales)
case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/deps.sh [--list] [run|all]" >&2; exit 64 ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing build packages. Please run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
