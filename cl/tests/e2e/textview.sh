# textview.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Shows the
# linked text view of "mivra-probe textview", takes a shot, clicks the
# address, clicks the path, right-clicks the path and closes with Escape.
# The probe's output is SHOTS/probe.out.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
out=$shots/probe.out
show_probe textview "Text View"
wait_for 100 grep -q '^path at ' "$out" || fail "the view never reported its place"
set -- $(sed -n 's/^address at //p' "$out")
ax=$1 ay=$2
set -- $(sed -n 's/^path at //p' "$out")
px=$1 py=$2
xdotool windowactivate --sync "$win"
# The pointer away from the text, so that the shot shows it plain.
xdotool mousemove --sync 5 5
shot "$shots/textview.png"
xdotool mousemove --sync "$ax" "$ay" mousemove --sync "$((ax + 1))" "$ay" click 1
wait_for 100 grep -q '^open ' "$out" || fail "the click on the address opened nothing"
xdotool mousemove --sync "$px" "$py" mousemove --sync "$((px + 1))" "$py" click 1
# The right click comes after the left one: once its menu is reported, the
# click on the path has been handled.
xdotool click 3
wait_for 100 grep -q '^menu:' "$out" || fail "the right click showed no menu"
shot "$shots/menu.png"
wait_for 100 sh -c "xdotool key Escape; test -s '$shots/probe.status'" || fail "the view did not close on Escape"
stop_openbox
exit "$(cat "$shots/probe.status")"
