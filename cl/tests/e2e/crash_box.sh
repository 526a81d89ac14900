# crash_box.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# MivraClient -crash against the server on PORT: the login's click raises
# the crash test, whose report box is shot and closed with its OK button;
# the client goes on until SIGTERM.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
export XDG_RUNTIME_DIR=$data/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
XDG_DATA_HOME=$data "$program/MivraClient" -dlog -crash >"$shots/client.out" 2>"$shots/client.err" &
client=$!
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || fail "no window \"Kestrum Login\" (see $shots/client.err)"
log=$data/Kestrum/dlog.txt
wait_for 100 grep -q "CheckLanguageList(" "$log" || fail "the server check got no answer"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Return
box=$(visible_window 'Kestrum Program Error' 100)
[ -n "$box" ] || fail "no window \"Kestrum Program Error\""
shot "$shots/1-report.png"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --window "$box" 40 $((HEIGHT - 17)) click 1
wait_for 50 window_gone '^Kestrum Program Error$' ||
    fail "the box did not close"
kill -0 "$client" || fail "the client ended with the box"
shot "$shots/2-after.png"
echo "client still running"
end_client "$client"
