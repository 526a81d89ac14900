# admin_window.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# A socat peer on PORT answers the administration requests from the
# fixtures; the probe shows the administration window on its settings
# page, and the screen goes to admin.png once the probe printed its status.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
peer_script="$(cd "$(dirname "$0")/../support" && pwd)/admin-peer.sh"
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$peer_script" 2>"$shots/socat.err" &
peer=$!
trap 'kill "$peer" 2>/dev/null' EXIT
wait_for 50 sh -c "ss -ltn | grep -q ':$port '" || fail "the peer did not listen"
KESTRUM_PROBE_HOLD_MS=20000 XDG_DATA_HOME=$data "$program/mivra-probe" admin 127.0.0.1 "$port" settings --show \
    >"$shots/probe.out" 2>"$shots/probe.err" &
probe=$!
trap 'kill "$peer" "$probe" 2>/dev/null' EXIT
win=$(window_named "Kestrum Server Configuration")
[ -n "$win" ] || fail "no administration window (see $shots/probe.err)"
wait_for 100 grep -q "^status " "$shots/probe.out" || fail "the settings page was not read (see $shots/probe.out)"
sleep 0.5
shot "$shots/admin.png"
cat "$shots/probe.out"
kill "$probe"
stop_openbox
exit 0
