#!/usr/bin/env bash
# A stand-in main server for the self-upgrade, one connection (socat EXEC):
# the server check is answered with an offer of client27a.sh (digest
# UPGRADE_SHA), GET /files/client27a.sh with the package UPGRADE_PACKAGE as a
# file (XMivraFile), its second half after UPGRADE_STALL seconds; anything
# else "Invalid Request". Request lines go to UPGRADE_PEER_LOG.
set -u
while IFS= read -r line; do
    line="${line%$'\r'}"
    [[ -z "$line" ]] && continue
    target="${line#* }"
    target="${target%% *}"
    length=0
    while IFS= read -r header; do
        header="${header%$'\r'}"
        [[ -z "$header" ]] && break
        shopt -s nocasematch
        [[ "$header" =~ ^content-length:\ *([0-9]+) ]] && length="${BASH_REMATCH[1]}"
        shopt -u nocasematch
    done
    body=""
    ((length > 0)) && body="$(head -c "$length")"
    printf '%s %s\n' "$line" "$body" >>"$UPGRADE_PEER_LOG"
    if [[ "$target" == /files/client27a.sh* ]]; then
        size=$(wc -c <"$UPGRADE_PACKAGE")
        half=$((size / 2))
        printf 'HTTP/1.1 200 OK\r\nServer: Kestrum 2.6k\r\nXMivraFile: client27a.sh\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n' "$size"
        head -c "$half" "$UPGRADE_PACKAGE"
        sleep "${UPGRADE_STALL:-0}"
        tail -c "+$((half + 1))" "$UPGRADE_PACKAGE"
        continue
    fi
    if [[ "$target$body" == *cmd_get_server_info* ]]; then
        reply=$'result success\r\nserver_info Upgrade test server\r\nlanguages English\r\n'
        reply+=$'new_version_file_name client27a.sh\r\nnew_version_ref /files/client27a.sh\r\n'
        reply+=$'new_version_ver 2.7a\r\nnew_version_sha256 '"$UPGRADE_SHA"$'\r\n'
    else
        reply=$'result failure\r\nmessage Invalid Request\r\n'
    fi
    printf 'HTTP/1.1 200 OK\r\nServer: Kestrum 2.6k\r\nKA: 1\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n%s' \
        "$(printf '%s' "$reply" | wc -c)" "$reply"
done
