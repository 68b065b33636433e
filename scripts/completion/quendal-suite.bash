# bash completion for quendal, ostrxfr, receiver-sim, olnk-emu and line-sim. The options, their
# value names and the values they know come from the program itself
# (`PROG --print-options=completion`, its own option table), so they never drift; device names
# complete a DEV or PATH, folders a DIR, files a FILE; ostrxfr's switches complete after '/'.

# The value candidates for option line "$1" (NAME KIND CHOICE...) and the value typed so far.
_quendal_suite_values() {
    local kind=$1 value=$2
    shift 2
    local choices=("$@") c
    for c in "${choices[@]}"; do
        [[ $c == "$value"* ]] && printf '%s\n' "$c"
    done
    case $kind in
        DEV | PATH)
            local dev
            for dev in /dev/serial/by-id/* /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
                [[ -e $dev && $dev == "$value"* ]] && printf '%s\n' "$dev"
            done
            [[ $value == */* ]] && compgen -f -- "$value"
            ;;
        ?:DIR)
            if [[ $value == ?:* ]]; then
                compgen -d -- "${value:2}" | sed "s|^|${value:0:2}|"
            else
                [[ -z $value || $value == [a-zA-Z] ]] && printf '%s\n' "C:"
            fi
            ;;
        *DIR) compgen -d -- "$value" ;;
        *FILE*) compgen -f -- "$value" ;;
    esac
}

_quendal_suite() {
    local prog=${COMP_WORDS[0]}
    COMPREPLY=()
    local table
    table=$("$prog" --print-options=completion 2>/dev/null) || return 0
    # The shell word being typed, whole: bash's own words are split at '=' and ':' too.
    local line=${COMP_LINE:0:COMP_POINT}
    local word=${line##*[[:space:]]}
    local before=${line%"$word"}
    before=${before%"${before##*[![:space:]]}"}
    local previous=${before##*[[:space:]]}

    local option="" value=""
    if [[ $word == --*=* ]]; then
        option=${word%%=*} value=${word#*=}
    elif [[ $word != -* && $previous == -* && $previous != *=* ]] &&
         grep -qE -- "^${previous}=? [^-]" <<<"$table"; then
        option=$previous value=$word   # "--opt VALUE"
    fi

    local candidates=()
    if [[ -n $option ]]; then
        local entry
        entry=$(grep -E -- "^${option}=? " <<<"$table" | head -n 1)
        [[ -z $entry ]] && return 0
        read -r -a fields <<<"$entry"
        mapfile -t candidates < <(_quendal_suite_values "${fields[1]}" "$value" "${fields[@]:2}")
        # Bash replaces only what follows the last ':' of the value.
        local keep=""
        [[ $value == *:* && $COMP_WORDBREAKS == *:* ]] && keep=${value%:*}:
        local i
        for i in "${!candidates[@]}"; do candidates[i]=${candidates[i]#"$keep"}; done
        [[ ${candidates[0]} == *: ]] && compopt -o nospace 2>/dev/null
    elif [[ $word == -* ]]; then
        mapfile -t candidates < <(compgen -W "$(cut -d ' ' -f 1 <<<"$table")" -- "$word")
        [[ ${candidates[0]} == *= ]] && compopt -o nospace 2>/dev/null
    elif [[ $word == /* && ${prog##*/} == ostrxfr ]]; then
        local switches="/TX= /RX= /DEL= /DIR /FREE /LISTDRIVES /CD= /DATE /TIME /ABORT
            /DOWNLOAD= /PORT= /BAUD= /IRQ= /ADDR= /CFGPATH= /SHOW /NOSCREEN /?"
        mapfile -t candidates < <(compgen -W "$switches" -- "${word^^}")
        [[ ${candidates[0]} == *= ]] && compopt -o nospace 2>/dev/null
    fi
    COMPREPLY=("${candidates[@]}")
    return 0
}

complete -F _quendal_suite quendal ostrxfr receiver-sim olnk-emu line-sim
