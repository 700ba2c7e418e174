#!/bin/bash
# A tier's set-up check (check_setup in scripts/tiers.sh) names what the tier is missing, a
# package or a file, in one line, and fails: the release runs it before it deletes anything.
# Run from the project's top folder.
set -euo pipefail
# shellcheck source=scripts/tiers.sh
. scripts/tiers.sh
# check_setup reads the facts of the tier that `fact` holds.
# shellcheck disable=SC2034
is_installed bash || { echo "tier_setup_test: dpkg knows no bash here"; exit 1; }
expect_missing() {
  local what=$1 out
  if out=$(check_setup); then
    echo "tier_setup_test: passed with $what missing"
    exit 1
  fi
  grep -qF "$what" <<<"$out" || { echo "tier_setup_test: '$out' does not name $what"; exit 1; }
}
fact=([packages]="bash stephensen-no-such-package" [qemu]="" [needs]="")
expect_missing "stephensen-no-such-package is not installed"
fact=([packages]="bash" [qemu]="" [needs]="/no-such-folder/stephensen-root")
expect_missing "/no-such-folder/stephensen-root is missing"
fact=([packages]="bash" [qemu]="/no-such-folder/qemu-stephensen" [needs]="")
expect_missing "/no-such-folder/qemu-stephensen 9 or newer not found"
# Where everything is there (strace as well, which every tier needs), it passes silently.
if is_installed strace; then
  fact=([packages]="bash" [qemu]="" [needs]="/")
  out=$(check_setup) || { echo "tier_setup_test: failed with everything there: $out"; exit 1; }
  [ -z "$out" ] || { echo "tier_setup_test: printed '$out' with everything there"; exit 1; }
fi
echo "tier_setup_test: each missing package, file and qemu named"
