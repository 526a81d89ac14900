# topmost.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Shows the
# form "Owner" kept above, then the question box with a picture over it
# through "mivra-probe topmost". Writes the window manager's _NET_WM_STATE of
# the owner before, during and after the question and of the box to
# SHOTS/states.txt, takes SHOTS/question.png, answers with Return and closes
# the owner with Escape.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
show_probe topmost "Owner"
wait_for 100 grep -q '^owner shown' "$shots/probe.out" || fail "the owner never showed"
above() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
state() { echo "$1: $(xprop -id "$2" _NET_WM_STATE)"; }
wait_for 100 grep -q '^box shown' "$shots/probe.out" || fail "the question box never showed"
box=$(window_named Question)
[ -n "$box" ] || fail "no window \"Question\""
wait_for 50 above "$box"
owner=$(window_named Owner)
{
    state box "$box"
    state "owner asking" "$owner"
} >"$shots/states.txt"
shot "$shots/question.png"
xdotool windowactivate --sync "$box" key Return
wait_for 50 grep -q '^owner above again' "$shots/probe.out" || fail "the owner was not made top-most again"
owner=$(window_named Owner)
wait_for 50 above "$owner"
state "owner after" "$owner" >>"$shots/states.txt"
xdotool windowactivate --sync "$owner" key Escape
wait_for 200 test -s "$shots/probe.status" || fail "the owner did not close on Escape"
stop_openbox
exit "$(cat "$shots/probe.status")"
