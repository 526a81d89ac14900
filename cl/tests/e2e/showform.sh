# showform.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Shows the
# demo form through "mivra-probe showform", takes a shot, writes the pixel
# colours at the form's client corner + (5, 5) and inside the edit to
# SHOTS/pixels.txt, clicks status panel two and closes the form with Escape.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
show_probe showform "Demo"
wait_for 100 grep -q '^panel two at ' "$shots/probe.out" || fail "the form never reported its place"
set -- $(sed -n 's/^form at //p' "$shots/probe.out")
fx=$1 fy=$2
set -- $(sed -n 's/^edit at //p' "$shots/probe.out")
ex=$(($1 + $3 / 2)) ey=$(($2 + $4 / 2))
set -- $(sed -n 's/^panel two at //p' "$shots/probe.out")
px=$1 py=$2
shot "$shots/demo.png"
pixel() { convert "$shots/demo.png" -format "%[pixel:p{$1,$2}]" info:; }
{
    echo "corner $(pixel $((fx + 5)) $((fy + 5)))"
    echo "edit $(pixel "$ex" "$ey")"
} >"$shots/pixels.txt"
xdotool mousemove --sync "$px" "$py" click 1
wait_for 100 grep -q '^panel click' "$shots/probe.out" || fail "the panel click was not reported"
xdotool windowactivate --sync "$win" key Escape
wait_for 200 test -s "$shots/probe.status" || fail "the form did not close on Escape"
stop_openbox
exit "$(cat "$shots/probe.status")"
