# shellcheck shell=bash
# What scripts/install-deps and scripts/check-platforms both know of the platform tiers.
# Sourced from the project's top folder.

# Every tier: one toolchain file each in cmake/toolchains/ (the shared one has no triplet).
all_tiers() { for f in cmake/toolchains/*-*-*.cmake; do basename "$f" .cmake; done; }

# One tier's facts from its toolchain file (cmake/tier-facts.cmake), into the array `fact`,
# which the scripts that source this read.
# shellcheck disable=SC2034
declare -A fact
# shellcheck disable=SC2034
read_facts() {
  local name value
  fact=()
  while IFS='=' read -r name value; do fact[$name]=$value; done \
    < <(cmake -DTIER="$1" -P cmake/tier-facts.cmake)
}

# Stops with the usage where a name is not a tier's.
check_tiers() {
  local tier
  for tier in "$@"; do
    [ -f "cmake/toolchains/$tier.cmake" ] && [[ "$tier" == *-*-* ]] && continue
    echo "$(basename "$0"): unknown tier '$tier'; the tiers: $(all_tiers | tr '\n' ' ')" >&2
    return 1
  done
}

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# qemu-user 7.2 ignores MAP_FIXED_NOREPLACE, which makes Wine under qemu-i386 map and unmap
# tens of thousands of times: a run takes 70 to 110 s instead of 0.3 s. 9 and newer do not.
#   qemu_is_recent QEMU_PROGRAM
qemu_is_recent() { "$1" --version 2>/dev/null | grep -Eq 'version ([1-9][0-9]|9)\.'; }

# What the tier whose facts were read last needs, there and recent enough: nothing printed
# where it is all there, else one line naming what is missing, and a failure.
check_setup() {
  local p
  for p in ${fact[packages]} strace; do
    is_installed "$p" || { echo "set-up: $p is not installed (scripts/install-deps tiers)"; return 1; }
  done
  if [ -n "${fact[qemu]}" ] && ! qemu_is_recent "${fact[qemu]}"; then
    echo "set-up: ${fact[qemu]} 9 or newer not found (scripts/install-deps tiers)"
    return 1
  fi
  for p in ${fact[needs]}; do
    [ -e "$p" ] || { echo "set-up: $p is missing (scripts/install-deps tiers)"; return 1; }
  done
}
