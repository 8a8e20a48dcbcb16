# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for ferrowyn-cli: its options, the values of --ext,
# --burst-order and --format-output, folders for --output, the recorded runs' journal files for
# --undo, and files and folders for the photos.

_ferrowyn_cli_journals()
{
    local dir=${XDG_DATA_HOME:-$HOME/.local/share}/Quenwick/Ferrowyn/journal
    local file shown offered
    for file in "$dir"/*.journal; do
        [[ -f $file ]] || continue
        shown=$file
        # Offer them as typed: ~/... when the word starts with a tilde.
        [[ $cur == \~* && $file == "$HOME"/* ]] && shown="~/${file#"$HOME"/}"
        [[ $shown == "$cur"* ]] || continue
        # Not twice when the word already names the journal folder.
        for offered in "${COMPREPLY[@]}"; do
            [[ $offered == "$shown" ]] && continue 2
        done
        COMPREPLY+=("$shown")
    done
}

_ferrowyn_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # After "--" every word is a photo or a folder.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
        --output)
            _filedir -d
            return
            ;;
        --format)
            # Free text, such as 'Trip (YYYY-MM-DD)': nothing to offer.
            return
            ;;
        --ext)
            # The star quoted, so that the shell does not expand it.
            local value
            for value in jpg jpeg "'*'"; do
                [[ $value == "$cur"* ]] && COMPREPLY+=("$value")
            done
            return
            ;;
        --format-output)
            COMPREPLY=($(compgen -W 'text tsv' -- "$cur"))
            return
            ;;
        --burst-order)
            COMPREPLY=($(compgen -W 'shot list' -- "$cur"))
            return
            ;;
        --shift)
            # A camera's name from --list-cameras and an offset: nothing to offer.
            return
            ;;
        --undo)
            if [[ $cur != -* ]]; then
                COMPREPLY=()
                _filedir journal
                _ferrowyn_cli_journals
                return
            fi
            ;;
        --list-runs | --help | -h | --version)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        local options='--output --in-place --format --ext --per-file --companions --no-companions --burst-order
            --shift --dry-run --format-output --undo --list-runs --list-cameras --help --version --'
        # --undo and --list-runs stand alone.
        for ((i = 1; i < cword; i++)); do
            case ${words[i]} in
                --undo | --list-runs) return ;;
                --output | --in-place | --dry-run | --format | --ext | --per-file | --companions | --no-companions | \
                    --burst-order | --shift)
                    options='--output --in-place --format --ext --per-file --companions --no-companions --burst-order --shift --dry-run
                        --format-output --help --version --'
                    ;;
                --list-cameras)
                    options='--ext --help --version --'
                    break
                    ;;
            esac
        done
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    _filedir
} &&
    complete -F _ferrowyn_cli ferrowyn-cli
