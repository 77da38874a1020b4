# bash completion for qvr-cli
_qvr_cli()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local commands="protect unprotect seal unseal lock unlock keylock keyunlock batch wipe digest ciphers hashes help"
    if (( cword == 1 )); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}
    case $prev in
        --cipher)
            COMPREPLY=($(compgen -W "$(qvr-cli ciphers 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
            [[ ${#COMPREPLY[@]} -gt 0 ]] || COMPREPLY=($(compgen -W "aes blowfish cast128 des 3des ice thinice ice2 rc2 rc4 serpent tea twofish" -- "$cur"))
            return ;;
        --hash)
            COMPREPLY=($(compgen -W "$(qvr-cli hashes 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
            [[ ${#COMPREPLY[@]} -gt 0 ]] || COMPREPLY=($(compgen -W "haval md4 md5 ripemd128 ripemd160 sha1 sha256 sha384 sha512 tiger" -- "$cur"))
            return ;;
        --kdf)
            COMPREPLY=($(compgen -W "interactive moderate sensitive" -- "$cur"))
            return ;;
        --to)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --jobs|--password)
            return ;;
        --password-file|--key)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
    esac
    local options="--help --version"
    case $command in
        protect|unprotect) options+=" --cipher --hash --password --password-file --force" ;;
        seal) options+=" --kdf --password --password-file --force" ;;
        unseal|lock|unlock) options+=" --password --password-file --force" ;;
        keylock|keyunlock) options+=" --key --force" ;;
        batch) options+=" --to --jobs --password --password-file --cipher --hash --key" ;;
        wipe) options+=" --yes" ;;
        digest) options+=" --hash" ;;
        help)
            (( cword == 2 )) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return ;;
        ciphers|hashes) ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if [[ $command == batch ]]; then
        local i positional=0
        for (( i = 2; i < cword; i++ )); do
            [[ ${words[i]} == -* ]] && { [[ ${words[i]} == --@(to|jobs|password|password-file|cipher|hash|key) ]] && (( i++ )); continue; }
            (( positional++ ))
        done
        if (( positional == 0 )); then
            COMPREPLY=($(compgen -W "lock unlock keylock keyunlock protect unprotect" -- "$cur"))
            return
        fi
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _qvr_cli qvr-cli
