#!/usr/bin/env bash
# A stand-in administration server for one connection (socat EXEC/SYSTEM):
# every HTTP request is answered "200 OK" with the fixture named by its
# command word (the value of "cmd", else an argument whose value is its own
# name) from the folder ADMIN_FIXTURES;
# an unknown word gets "Invalid Request". Each request's arguments are
# appended to ADMIN_PEER_LOG when that is set.
set -u
fixtures="${ADMIN_FIXTURES:?the folder of replies}"

command_word() {
    local args="$1" pair name value word=""
    IFS='&' read -r -a pairs <<<"$args"
    for pair in "${pairs[@]}"; do
        name="${pair%%=*}"
        value="${pair#*=}"
        if [[ "$name" == cmd ]]; then word="$value"; break; fi
        if [[ -z "$word" && -n "$name" && "$name" == "$value" ]]; then word="$name"; fi
    done
    # Only plain words name a file.
    [[ "$word" =~ ^[A-Za-z0-9_]+$ ]] && printf '%s' "$word"
}

while IFS= read -r line; do
    line="${line%$'\r'}"
    [[ -z "$line" ]] && continue
    method="${line%% *}"
    target="${line#* }"
    target="${target%% *}"
    length=0
    while IFS= read -r header; do
        header="${header%$'\r'}"
        [[ -z "$header" ]] && break
        shopt -s nocasematch
        [[ "$header" =~ ^(content-length|cl):\ *([0-9]+) ]] && length="${BASH_REMATCH[2]}"
        shopt -u nocasematch
    done
    args=""
    [[ "$target" == *\?* ]] && args="${target#*\?}"
    if ((length > 0)); then
        body="$(head -c "$length")"
        args="$args&$body"
    fi
    [[ -n "${ADMIN_PEER_LOG:-}" ]] && printf '%s %s\n' "$method" "$args" >>"$ADMIN_PEER_LOG"
    word="$(command_word "$args")"
    if [[ -n "$word" && -f "$fixtures/$word" ]]; then
        reply="$(sed 's/$/\r/' "$fixtures/$word")"
        reply="${reply%$'\r'}"$'\r\n'
    else
        reply=$'result failure\r\nmessage Invalid Request\r\n'
    fi
    printf 'HTTP/1.1 200 OK\r\nServer: Kestrum 2.6k\r\nKA: 1\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n' "$(printf '%s' "$reply" | wc -c)"
    printf '\r\n%s' "$reply"
done
