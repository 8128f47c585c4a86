# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for nimbrel-cli. Self-contained: it needs nothing of the
# bash-completion package, which loads it from its completions folder.

_nimbrel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local command=${COMP_WORDS[1]}
  COMPREPLY=()

  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W 'sort find random dups add --help --version' -- "$cur"))
    return
  fi
  case $prev in
    -o | --output | -*[!-]o)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -n | --match | --max-width)
      # A count, a text or a width: nothing to offer.
      return
      ;;
  esac
  local options
  case $command in
    sort) options='-y -u -o --yes --unique --output --edit --help' ;;
    find) options='-y -o --yes --output --edit --help' ;;
    random) options='-n --match --max-width --no-repeat --fortune --help' ;;
    dups) options='--fold --help' ;;
    add)
      # FILE, then TEXTs, which are not files.
      [ "$COMP_CWORD" -gt 2 ] && [[ $cur != -* ]] && return
      options='--help'
      ;;
    *) return ;;
  esac
  if [[ $cur == -?* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _nimbrel_cli nimbrel-cli
