#!/usr/bin/env bash
# Checks a Debian package of mivo as a distribution would: lintian without an
# error, and its desktop entries and AppStream metainfo through their own
# validators. Usage: check-package.sh PACKAGE.deb
set -euo pipefail

deb=${1:?usage: $0 PACKAGE.deb}
lintian --fail-on error --tag-display-limit 0 "$deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
shopt -s nullglob
entries=("$tree"/usr/share/applications/*.desktop)
metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
if ((${#entries[@]} == 0 || ${#metainfo[@]} == 0)); then
  echo "$deb: no desktop entry or no metainfo under /usr/share" >&2
  exit 1
fi
desktop-file-validate "${entries[@]}"
appstreamcli validate --no-net --explain "${metainfo[@]}"
echo "$deb: $(du -k "$deb" | cut -f1) KiB; Depends: $(dpkg-deb -f "$deb" Depends)"
