# config_dialog.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Opens
# the connection settings dialog through "mivra-probe config", types a plain
# address into the server field, ticks the secure box, takes a shot and
# saves with Return. The probe's report is in SHOTS/probe.out and .err.
set -u
. "$(dirname "$0")/session.sh"
program=$1
data=$2
shots=$3
mkdir -p "$shots"
start_openbox "$shots/openbox.log"

rm -f "$shots/probe.status"
(
    XDG_DATA_HOME=$data timeout 60 "$program/mivra-probe" config >"$shots/probe.out" 2>"$shots/probe.err"
    echo $? >"$shots/probe.status"
) &
win=$(window_named "Testname Configuration")
[ -n "$win" ] || fail "no window \"Testname Configuration\" (see $shots/probe.err)"
xdotool windowactivate --sync "$win"
# The probe reports on standard error where the focus is and what the server
# field and the secure box show, each after the dialog has painted it.
wait_for 100 grep -q '^focus t_host$' "$shots/probe.err" || fail "the server field never took the focus"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 'http://127.0.0.1:8200'
xdotool key Tab space
wait_for 100 grep -q '^t_host https://127.0.0.1:8143 secure 1$' "$shots/probe.err" ||
    fail "the server field did not turn secure (see $shots/probe.err)"
shot "$shots/general.png"
xdotool key Return
wait_for 200 test -s "$shots/probe.status" || fail "the dialog did not close on Return"
stop_openbox
exit "$(cat "$shots/probe.status")"
