# shellcheck shell=bash
# What every script here does before it changes anything: answers -h and --help with its
# usage (the comment at its head), and checks that the tools it needs are there. Sourced.

# The comment at the head of the script, as its usage.
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

# Prints the usage and exits 0 where any argument asks for help.
answer_help() {
  local argument
  for argument in "$@"; do
    case "$argument" in
      -h | --help) usage; exit 0 ;;
    esac
  done
}

# Stops with one line naming what is missing of the tools named, and how to get them.
#   need_tools "scripts/install-deps GROUP" TOOL...
need_tools() {
  local how=$1 tool absent=()
  shift
  for tool in "$@"; do command -v "$tool" >/dev/null || absent+=("$tool"); done
  [ ${#absent[@]} -eq 0 ] && return 0
  echo "$(basename "$0"): ${absent[*]} not found ($how)" >&2
  exit 1
}

# Stops with the usage where the script, which takes no arguments, is given any.
takes_no_arguments() {
  [ $# -eq 0 ] && return 0
  echo "$(basename "$0"): takes no arguments, and was given: $*" >&2
  usage >&2
  exit 2
}

# The program a benchmark measures: PROGRAM as the caller named it (a relative path taken from
# CALLER, the folder it was typed in), or, without one, the release build, made only where it
# is missing. A named program that is not there stops the script, before anything is built.
#   program=$(benchmarked_program CALLER [PROGRAM])
benchmarked_program() {
  local caller=$1 program
  shift
  [ $# -le 1 ] || { echo "$(basename "$0"): one PROGRAM at most, not: $*" >&2; exit 2; }
  if [ $# -eq 1 ]; then
    program=$1
    [[ "$program" == /* ]] || program="$caller/$program"
    if [ ! -f "$program" ] || [ ! -x "$program" ]; then
      echo "$(basename "$0"): $program is not there, or is not a program" >&2
      exit 1
    fi
    echo "$program"
    return
  fi
  program=build/release/stephensen
  [ -x "$program" ] || cmake --workflow --preset release >/dev/null
  echo "$program"
}

# Stops, naming the value, where a package option cannot be taken: --lgpl-sources is beside
# or offer; --maintainer is Debian's "NAME <ADDRESS>", and for a written offer (which that
# address must answer) not one of the names reserved never to answer (RFC 2606, RFC 6761).
# cmake/Packaging.cmake holds configure to the same rules; this says so before anything runs.
#   check_package_options MAINTAINER LGPL_SOURCES     (either may be "", for the default)
check_package_options() {
  local maintainer=$1 lgpl=$2 lower
  case "$lgpl" in
    "" | beside | offer) ;;
    *) echo "$(basename "$0"): --lgpl-sources must be beside or offer, not '$lgpl'" >&2; exit 2 ;;
  esac
  if [ -n "$maintainer" ] && ! [[ "$maintainer" =~ ^[^\<\>]*[^\<\>\ ]\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]]; then
    echo "$(basename "$0"): --maintainer must be 'NAME <ADDRESS>', not '$maintainer'" >&2
    exit 2
  fi
  [ "$lgpl" = offer ] || return 0
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$maintainer")
  if [ -z "$maintainer" ] || ! [[ "$lower" =~ \<[^\<\>@\ ]+@[^\<\>@\ ]+[.][a-z]+\>$ ]] ||
    [[ "$lower" =~ [@.]example[.](com|net|org)\>$ ]] || [[ "$lower" =~ [.](invalid|example|test|localhost)\>$ ]]; then
    echo "$(basename "$0"): --lgpl-sources offer makes a written offer in the maintainer's name, so --maintainer must be 'NAME <ADDRESS>' with an address that answers, not '${maintainer:-the default}'" >&2
    exit 2
  fi
}
