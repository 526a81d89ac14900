# desktop.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Shows the
# demo form, brings it to the front, and writes what the desktop service reads
# of the front window to SHOTS/front.txt; then keeps the form off the task
# bar and puts it back, writing its _NET_WM_STATE after each to
# SHOTS/state-skip.txt and SHOTS/state-back.txt; closes the form with Escape.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
show_probe showform "Demo"
xdotool windowactivate --sync "$win"
active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$win")"; }
wait_for 100 active || fail "the form never became the active window"
echo "win $win" >"$shots/front.txt"
XDG_DATA_HOME=$data "$program/mivra-probe" desktop-front >>"$shots/front.txt" 2>&1 || fail "desktop-front failed"
shot "$shots/front.png"
skipping() { xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
"$program/mivra-probe" desktop-skip-taskbar "$win" 1 || fail "desktop-skip-taskbar 1 failed"
wait_for 100 skipping
xprop -id "$win" _NET_WM_STATE >"$shots/state-skip.txt"
"$program/mivra-probe" desktop-skip-taskbar "$win" 0 || fail "desktop-skip-taskbar 0 failed"
wait_for 100 sh -c "! xprop -id $win _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR"
xprop -id "$win" _NET_WM_STATE >"$shots/state-back.txt"
xdotool windowactivate --sync "$win" key Escape
wait_for 200 test -s "$shots/probe.status" || fail "the form did not close on Escape"
stop_openbox
exit "$(cat "$shots/probe.status")"
