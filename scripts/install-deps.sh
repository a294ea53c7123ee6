#!/usr/bin/env bash
# Installs the Debian packages mivo needs, from the lists in scripts/packages/:
#   install-deps.sh        building and running (build.list, runtime.list)
#   install-deps.sh test   that and the test bench with the packaging tools (test.list)
# Safe to run again: apt skips what is already there, and the package list is
# only refreshed when something is missing.
set -euo pipefail

here=$(dirname "$0")/packages
lists=("$here/build.list" "$here/runtime.list")
case "${1:-run}" in
  run) ;;
  test) lists+=("$here/test.list") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

# One package name after another; a "#" starts a comment.
mapfile -t packages < <(sed 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n\n' | sed '/^$/d')

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node 20 may come from elsewhere than Debian's package; keep it when present.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
