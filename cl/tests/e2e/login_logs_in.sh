# login_logs_in.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Starts MivraClient -dlog against the server on PORT, fails a login as ann
# with a wrong password, then logs in with annpw; the server's state of ann
# is printed before and after ("state before:", "state after:").
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
state() { curl -s -m 10 "http://127.0.0.1:$port/?cmd=get_state&user=ann"; }
echo "state before: $(state)"
# The server's answer shapes the window (its language box) before it is shot.
open_login_window
shot "$shots/1-login.png"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
xdotool type --delay 20 wrongpw
xdotool key Return
wait_for 100 grep -q "Login Failed :" "$log" || fail "the wrong password did not fail"
find_windows --onlyvisible --name '^Kestrum Login$' >/dev/null || fail "the failed login closed the window"
shot "$shots/2-failed.png"
# The password field again: everything in it replaced.
type_password "$win"
wait_for 100 window_gone '^Kestrum Login$' || fail "the login window stayed"
shot "$shots/3-logged-in.png"
echo "state after: $(state)"
end_client "$client"
