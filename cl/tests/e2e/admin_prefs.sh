# admin_prefs.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# A real server on PORT with ann as its administrator; the probe logs in as
# ann and shows the administration window on its default-preferences page,
# and the screen goes to admin_prefs.png once the probe printed its status.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
KESTRUM_PROBE_HOLD_MS=20000 XDG_DATA_HOME=$data "$program/mivra-probe" admin 127.0.0.1 "$port" prefs --show \
    --login ann annpw >"$shots/probe.out" 2>"$shots/probe.err" &
probe=$!
trap 'kill "$probe" 2>/dev/null' EXIT
win=$(window_named "Kestrum Server Configuration")
[ -n "$win" ] || fail "no administration window (see $shots/probe.err)"
wait_for 100 grep -q "^status " "$shots/probe.out" || fail "the page was not read (see $shots/probe.out)"
sleep 0.5
shot "$shots/admin_prefs.png"
cat "$shots/probe.out"
kill "$probe"
stop_openbox
exit 0
