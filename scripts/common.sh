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
