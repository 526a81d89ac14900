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
admin_probe_shot "$port" settings "$shots/admin.png"
stop_openbox
exit 0
