# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for nimbrel-cli. Self-contained: it needs nothing of the
# bash-completion package, which loads it from its completions folder.

_nimbrel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local command=${COMP_WORDS[1]}
  # One name a line, so that a name with spaces stays one word.
  local IFS=$'\n'
  COMPREPLY=()

  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(IFS=' '; compgen -W 'sort find random dups add grab --help --version' -- "$cur"))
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
  # add takes FILE, then TEXTs, which are not files.
  [ "$command" = add ] && [ "$COMP_CWORD" -gt 2 ] && [[ $cur != -* ]] && return
  local options
  case $command in
    # Each command's options, as cli/option_table.cc declares them (a test
    # holds this list against that table).
    sort) options='-o --output -y --yes -u --unique --edit -h --help -V --version' ;;
    find) options='-o --output -y --yes --edit -h --help -V --version' ;;
    random) options='-n --match --max-width --no-repeat --fortune --daily -h --help -V --version' ;;
    dups) options='--fold -h --help -V --version' ;;
    add) options='-h --help -V --version' ;;
    grab) options='--all -h --help -V --version' ;;
    *) return ;;
  esac
  # A lone "-" is standard input, but the one being typed may begin an
  # option: offer the options, as zsh does.
  if [[ $cur == -* ]]; then
    COMPREPLY=($(IFS=' '; compgen -W "$options" -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _nimbrel_cli nimbrel-cli
