# status_lamp.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SERVER_PID: run inside
# xvfb-run. A wrong password shows the server's refusal as an important
# text; with the server stopped (SIGSTOP) a login's request waits and the
# lamp runs; a click beside the lamp does nothing, a click on it cancels the
# request ("lamp clicks: N" counts the cancels). The server goes on (SIGCONT)
# and ann's next login logs in ("logged in at attempt 1").
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
server=$5
trap 'kill -CONT "$server" 2>/dev/null' EXIT
open_login_window
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
xdotool type --delay 20 wrongpw
xdotool key Return
wait_for 100 grep -q "Status Text2 1 {Sorry" "$log" || fail "the wrong password did not fail"
shot "$shots/1-important.png"

kill -STOP "$server"
steps() { grep -c "update, tag=" "$log"; }
before=$(steps)
replace_password "$win" annpw
xdotool key Return
# Ten lamp steps: a second of a waiting request.
wait_for 100 sh -c "[ \$(grep -c 'update, tag=' '$log') -ge $((before + 10)) ]" || fail "no lamp steps"
shot "$shots/2-lamp.png"
# The lamp's left x in the bar is the Tag div 10; the bar is the window's
# last 19 pixels, the lamp 6 to 16 below its top.
tag=$(grep "update, tag=" "$log" | tail -n 1 | sed 's/.*update, tag=\([0-9]*\).*/\1/')
lamp_x=$((tag / 10))
height=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')
bar_top=$((height - 19))
echo "lamp at $lamp_x,$((bar_top + 6)) in the window"
cancels() { grep -c "DEBUG:s3" "$log"; }
xdotool mousemove --window "$win" $((lamp_x + 12)) $((bar_top + 11)) click 1
xdotool mousemove --window "$win" $((lamp_x + 5)) $((bar_top + 18)) click 1
wait_for 20 sh -c "[ \$(grep -c 'DEBUG:s2' '$log') -ge 2 ]" || fail "the clicks beside the lamp did not reach the bar"
echo "beside clicks: $(cancels)"
xdotool mousemove --window "$win" $((lamp_x + 5)) $((bar_top + 11)) click 1
wait_for 50 sh -c "[ \$(grep -c 'DEBUG:s3' '$log') -ge 1 ]" || fail "the click on the lamp cancelled nothing"
echo "lamp clicks: $(cancels)"
shot "$shots/3-canceled.png"

kill -CONT "$server"
state() { curl -s -m 10 "http://127.0.0.1:$port/?cmd=get_state&user=ann"; }
echo "state after the cancel: $(state)"
# The server completes the cancelled login late; the next login still gets
# its own answer. An attempt ends with the main window or with a failure.
failures() { grep -c "Login Failed :" "$log"; }
logged_in() { find_windows --onlyvisible --name '^Kestrum - Ann$'; }
ended() { logged_in || [ "$(failures)" -gt "$1" ]; }
before=$(failures)
try_password "$win" 1
wait_for 150 ended "$before"
# xdotool's search can fail while a window is made or goes: asked again for 3 s.
wait_for 30 logged_in || fail "no window \"Kestrum - Ann\" after the first login"
echo "logged in at attempt 1"
end_client "$client"
