# bash completion for quendal and ostrxfr: the host options (read from the program's own
# --help, so they never drift), device names for --comN=, and ostrxfr's switches.

_quendal_suite_options() {
    local prog=$1
    "$prog" --help 2>/dev/null | sed -n 's/^  \(--[a-z0-9-]*\)\(=\{0,1\}\).*/\1\2/p'
}

_quendal_suite() {
    local cur=${COMP_WORDS[COMP_CWORD]} prog=${COMP_WORDS[0]}
    COMPREPLY=()
    # bash splits "--com1=/dev/x" at '='; put the word back together.
    local prev=""
    if [[ $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD-1]} == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD-1]}
        cur=""
    fi
    # With ':' a word break too, "--drive=C:dir" arrives as --drive = C : dir.
    if [[ $COMP_CWORD -ge 4 && ${COMP_WORDS[COMP_CWORD-1]} == ":" && ${COMP_WORDS[COMP_CWORD-3]} == "=" &&
          ${COMP_WORDS[COMP_CWORD-4]} == --drive ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return 0
    fi
    if [[ -n $prev ]]; then
        case $prev in
            --com[1-4])
                local devs=(pty sim none) dev
                for dev in /dev/serial/by-id/* /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
                    [[ -e $dev ]] && devs+=("$dev")
                done
                COMPREPLY=($(compgen -W "${devs[*]}" -- "$cur"))
                [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- "$cur"))
                ;;
            --display)
                COMPREPLY=($(compgen -W "auto window terminal none" -- "$cur"))
                ;;
            --theme)
                COMPREPLY=($(compgen -W "lcd mono" -- "$cur"))
                ;;
            --sound)
                COMPREPLY=($(compgen -W "on off" -- "$cur"))
                ;;
            --scale)
                COMPREPLY=($(compgen -W "1 2 3 4 5 6 8" -- "$cur"))
                ;;
            --drive)
                if [[ $cur == ?:* ]]; then
                    local letter=${cur:0:2}
                    COMPREPLY=($(compgen -d -P "$letter" -- "${cur:2}"))
                else
                    COMPREPLY=($(compgen -W "C:" -- "$cur"))
                fi
                compopt -o nospace 2>/dev/null
                ;;
            --sim-root)
                COMPREPLY=($(compgen -d -- "$cur"))
                ;;
            --log)
                COMPREPLY=($(compgen -W "none" -- "$cur") $(compgen -f -- "$cur"))
                ;;
            *)
                COMPREPLY=($(compgen -f -- "$cur"))
                ;;
        esac
        return 0
    fi
    case $cur in
        --*)
            COMPREPLY=($(compgen -W "$(_quendal_suite_options "$prog")" -- "$cur"))
            [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
            ;;
        /*)
            if [[ ${prog##*/} == ostrxfr ]]; then
                local switches="/TX= /RX= /DEL= /DIR /FREE /LISTDRIVES /CD= /DATE /TIME /ABORT
                    /DOWNLOAD= /PORT= /BAUD= /IRQ= /ADDR= /CFGPATH= /SHOW /NOSCREEN /?"
                COMPREPLY=($(compgen -W "$switches" -- "${cur^^}"))
                [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
    return 0
}

complete -F _quendal_suite quendal ostrxfr
