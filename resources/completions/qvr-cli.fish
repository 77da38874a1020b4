# fish completion for qvr-cli
set -l commands protect unprotect seal unseal lock unlock keylock keyunlock batch wipe digest ciphers hashes help
complete -c qvr-cli -f
complete -c qvr-cli -n "not __fish_seen_subcommand_from $commands" -a "$commands"
complete -c qvr-cli -s h -l help -d 'Show the help'
complete -c qvr-cli -l version -d 'Show the version'
complete -c qvr-cli -n "__fish_seen_subcommand_from help" -a "$commands"

set -l files protect unprotect seal unseal lock unlock keylock keyunlock wipe digest
complete -c qvr-cli -n "__fish_seen_subcommand_from $files" -F
complete -c qvr-cli -n "__fish_seen_subcommand_from batch" -a 'lock unlock keylock keyunlock protect unprotect' -F

complete -c qvr-cli -n "__fish_seen_subcommand_from protect unprotect batch" -l cipher -x -d 'Cipher' \
    -a '(qvr-cli ciphers 2>/dev/null | string split -f1 " ")'
complete -c qvr-cli -n "__fish_seen_subcommand_from protect unprotect batch digest" -l hash -x -d 'Hash' \
    -a '(qvr-cli hashes 2>/dev/null | string split -f1 " ")'
complete -c qvr-cli -n "__fish_seen_subcommand_from protect unprotect seal unseal lock unlock batch" -l password -x -d 'The password'
complete -c qvr-cli -n "__fish_seen_subcommand_from protect unprotect seal unseal lock unlock batch" -l password-file -r -F -d 'Read the password from a file'
complete -c qvr-cli -n "__fish_seen_subcommand_from protect unprotect seal unseal lock unlock keylock keyunlock" -l force -d 'Replace an existing target'
complete -c qvr-cli -n "__fish_seen_subcommand_from seal" -l kdf -x -a 'interactive moderate sensitive' -d 'Key cost'
complete -c qvr-cli -n "__fish_seen_subcommand_from keylock keyunlock batch" -l key -r -F -d 'Key file'
complete -c qvr-cli -n "__fish_seen_subcommand_from batch" -l to -x -a '(__fish_complete_directories)' -d 'Result folder'
complete -c qvr-cli -n "__fish_seen_subcommand_from batch" -l jobs -x -d 'Files at once'
complete -c qvr-cli -n "__fish_seen_subcommand_from wipe" -l yes -d 'Wipe without asking'
