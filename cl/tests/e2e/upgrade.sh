# upgrade.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT good|bad: run inside
# xvfb-run. A TLS peer on PORT (its certificate from a CA of the run, which
# the client's trust file holds) offers client27a.sh; Alt+U on the login
# window downloads it. good: the offered digest matches, the package runs
# with /auto and the program folder and the client ends. bad: the digest
# differs, the failure box shows and the client goes on.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
mode=$5
tls=$shots/tls
mkdir -p "$tls" "$data/Kestrum"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 \
    -subj "/CN=Kestrum Upgrade Test CA" 2>"$tls/openssl.err" || fail "no test CA"
openssl req -newkey rsa:2048 -nodes -keyout "$tls/srv.key" -out "$tls/srv.csr" -subj "/CN=127.0.0.1" \
    2>>"$tls/openssl.err" || fail "no server request"
printf 'subjectAltName=IP:127.0.0.1\n' >"$tls/ext"
openssl x509 -req -in "$tls/srv.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
    -extfile "$tls/ext" -out "$tls/srv.crt" 2>>"$tls/openssl.err" || fail "no server certificate"
cat "$tls/srv.crt" "$tls/srv.key" >"$tls/srv.pem"
cp "$tls/ca.pem" "$data/Kestrum/trusted_server_certificates.pem"
chmod 600 "$data/Kestrum/trusted_server_certificates.pem"

marker=$data/marker
export UPGRADE_PACKAGE=$shots/client27a.sh UPGRADE_PEER_LOG=$shots/peer.log UPGRADE_STALL=3
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' "$marker" >"$UPGRADE_PACKAGE"
UPGRADE_SHA=$(sha256sum "$UPGRADE_PACKAGE" | cut -d' ' -f1)
[ "$mode" = bad ] && UPGRADE_SHA=$(printf 'other' | sha256sum | cut -d' ' -f1)
export UPGRADE_SHA
: >"$UPGRADE_PEER_LOG"
peer_script="$(cd "$(dirname "$0")/../support" && pwd)/upgrade-peer.sh"
socat "OPENSSL-LISTEN:$port,bind=127.0.0.1,cert=$tls/srv.pem,verify=0,reuseaddr,fork" "EXEC:$peer_script" \
    2>"$shots/socat.err" &
peer=$!
trap 'kill "$peer" 2>/dev/null' EXIT
wait_for 50 sh -c "ss -ltn | grep -q ':$port '" || fail "the peer did not listen"

open_login_window
wait_for 100 grep -q "cmd_get_server_info" "$UPGRADE_PEER_LOG" || fail "no server check reached the peer"
settled_shot "$shots/1-offer.png"
xdotool windowactivate --sync "$win"
xdotool key alt+u
wait_for 100 grep -q "GET /files/client27a.sh" "$UPGRADE_PEER_LOG" || fail "the package was not asked for"
wait_for 50 grep -q "Application title \[\[[1-9][0-9]*%\] Upgrading Kestrum\]" "$log" || fail "no progress in the title"
shot "$shots/2-downloading.png"
if [ "$mode" = good ]; then
    wait_end "$client" 200 "the client did not end after starting the package"
    echo "client status $status"
    wait_for 100 test -s "$marker" || fail "the package did not run"
    echo "marker: $(tr '\n' '|' <"$marker")"
    echo "pth: $(tr '\n' '|' <"$data/Kestrum/kestrum.pth")"
    grep -o "Application title \[\[100%\] Upgrading Kestrum\]" "$log" | head -n 1
else
    box=$(visible_window "OK" 100)
    [ -n "$box" ] || fail "no failure box"
    settled_shot "$shots/3-mismatch.png"
    grep -o "SHA-256 mismatch" "$log" | head -n 1
    [ -e "$marker" ] && echo "marker exists"
    xdotool windowactivate --sync "$box" key Return
    end_client "$client"
fi
stop_openbox
exit 0
