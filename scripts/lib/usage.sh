# The usage of the scripts of scripts/: each one's opening comment, which says what it does and
# how it is called. A script sources this file first thing and hands it its arguments:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
#   usage_on_help "${BASH_SOURCE[0]}" "$@"
#
# --help (or -h) as its first argument then prints the usage and ends the script with status 0;
# an option loop can call `usage FILE` itself for a --help further on.

usage() {  # usage FILE: the opening comment of FILE (after its #! line), without the "# "
  sed -n '1{/^#!/d}; /^#/!q; s/^# \{0,1\}//p' "$1"
}

usage_on_help() {  # usage_on_help FILE ARGS...: prints FILE's usage and exits 0 on --help or -h
  case "${2:-}" in
    --help | -h)
      usage "$1"
      exit 0
      ;;
  esac
}
