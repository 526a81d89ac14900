# shell_logout.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Logs ann in, starts a second client (the running one is kept), logs out with Ctrl+L in the main window (the login window
# comes back), logs in again and ends the client with SIGTERM. The server's
# state of ann after each end is printed ("state after logout:", "state
# after term:"), and the client's end ("term status: S in N tenths"); then a
# login reply through "mivra-probe general" ("general: " lines).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
state() { curl -s -m 10 "http://127.0.0.1:$port/?cmd=get_state&user=ann"; }
# No tips window at login: the running client's main window is the one to come to the front.
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=tip_combo_index&c_value_1=0" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
start_client
# log_in: annpw into the login window; $main is the main window.
log_in() {
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"
    type_password "$win"
}
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"
answered() {
    awk '/Fetching server information/ { asked = 1 } asked && /CheckLanguageList\(/ { done = 1 } END { exit !done }' "$log"
}
wait_for 100 answered || fail "the server check got no answer"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
log_in
echo "state logged in: $(state)"
# A second start on the same folders asks; Return keeps the running one.
XDG_DATA_HOME=$data "$program/MivraClient" >"$shots/second.out" 2>"$shots/second.err" &
second=$!
box=$(visible_window 'Kestrum' 100)
[ -n "$box" ] || fail "no box \"Kestrum\" from the second start (see $shots/second.err)"
shot "$shots/1-already-running.png"
xdotool windowactivate --sync "$box" key Return
wait_end "$second" 50 "the second start did not end within 5 s"
echo "second status: $status"
wait_for 30 sh -c 'xdotool getactivewindow getwindowname | grep -q "^Kestrum - Ann$"'
echo "active: $(xdotool getactivewindow getwindowname)"
xdotool windowactivate --sync "$main"
xdotool key ctrl+l
wait_for 20 find_windows --onlyvisible --name '^Kestrum Login$' || fail "no login window within 2 s of Ctrl+L"
wait_for 20 grep -q "Logout Complete" "$log" || fail "the logout did not complete"
shot "$shots/2-logged-out.png"
echo "state after logout: $(state)"
log_in
shot "$shots/3-logged-in-again.png"
term_client "$client"
echo "term status: $status in $tenths tenths"
echo "state after term: $(state)"
# The capability lines of a login reply as the client reads them.
curl -s -m 10 --http0.9 -d 'r_login=1&user=ann&pass=annpw&v1=2.6b' "http://127.0.0.1:$port/" |
    "$program/mivra-probe" general | sed 's/^/general: /'
stop_openbox
