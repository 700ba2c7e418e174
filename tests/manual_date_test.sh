#!/bin/bash
# The manual page's date (its .TH line) is the day of its last committed change, so that the
# date a reader sees says how current the page is. Skipped outside a git checkout (an
# unpacked source package has no history) and while the page has uncommitted changes.
#   tests/manual_date_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
page=doc/stephensen.1
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 || [ -n "$(git status --porcelain -- "$page")" ]; then
  echo "manual_date_test: no committed history of $page here"
  exit 77
fi
dated=$(sed -n '1s/^\.TH [^ ]* [^ ]* \([0-9-]*\) .*/\1/p' "$page")
changed=$(TZ=UTC git log -1 --date=short-local --format=%cd -- "$page")
[ "$dated" = "$changed" ] ||
  { echo "manual_date_test: $page is dated $dated, and was last changed on $changed"; exit 1; }
echo "manual_date_test: dated $dated, the day of its last change"
