# config_dialog.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Opens
# the connection settings dialog through "mivra-probe config", types a plain
# address into the server field, ticks the secure box, takes a shot and
# saves with Return; then opens it again, shows each page and cancels with
# Escape. The probes' reports are in SHOTS/probe-saved.out, probe.out and .err.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"

# open_dialog: the probe shows the dialog; back once it is active and the
# server field has the focus. The probe reports on standard error where the
# focus is, the page, and what the server field and the secure box show, each
# after the dialog has painted it; its status goes to SHOTS/probe.status.
open_dialog() {
    show_probe config "Testname Configuration"
    xdotool windowactivate --sync "$win"
    wait_for 100 grep -q '^focus t_host$' "$shots/probe.err" || fail "the server field never took the focus"
}

open_dialog
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 'http://127.0.0.1:8200'
xdotool key Tab space
wait_for 100 grep -q '^t_host https://127.0.0.1:8143 secure 1$' "$shots/probe.err" ||
    fail "the server field did not turn secure (see $shots/probe.err)"
shot "$shots/general.png"
xdotool key Return
wait_for 200 test -s "$shots/probe.status" || fail "the dialog did not close on Return"
[ "$(cat "$shots/probe.status")" = 0 ] || fail "the probe ended with $(cat "$shots/probe.status")"
cp "$shots/probe.out" "$shots/probe-saved.out"
cp "$data/Testname/Kestrum.ini" "$shots/saved.ini"

# Opened again: each page shown in turn, then Escape cancels.
open_dialog
for page in 1 2 3; do
    xdotool key ctrl+Tab
    wait_for 100 grep -q "^page $page\$" "$shots/probe.err" || fail "page $page never showed"
    shot "$shots/page$page.png"
done
xdotool key Escape
wait_for 200 test -s "$shots/probe.status" || fail "the dialog did not close on Escape"
stop_openbox
exit "$(cat "$shots/probe.status")"
