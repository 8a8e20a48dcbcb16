# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for ferrowyn, the window: its options, then files and
# folders that start out in the list.

_ferrowyn()
{
    local cur prev words cword
    _init_completion || return

    # After "--" every word is a photo or a folder.
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --)
                _filedir
                return
                ;;
            --help | -h | --version)
                return
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--per-file --help --version --' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _ferrowyn ferrowyn
