# message_window_sends.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann logs in with bob on her list; an outside program (mivra-probe
# ipc) asks her client to send to Bob: the window shows, ctrl+Return sends it
# and the program hears the outcome. With the account's choice off a send
# that would stay unseen shows its window and waits; the user and server
# checks answer. The client ends, the choice is turned on, ann logs in again
# and unseen sends go out, an over-long one refused.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

# ipc OUT ARGS...: mivra-probe ipc in the background, its output in
# SHOTS/OUT; $ipc_pid is its process.
ipc() {
    out=$1
    shift
    XDG_DATA_HOME=$data timeout 120 "$program/mivra-probe" ipc "$@" >"$shots/$out" 2>"$shots/$out.err" &
    ipc_pid=$!
}
bob_messages() {
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login over curl gave no token"
    post "v1=2.6b&tok=$bob&cmd=cmd_all_messages&mid_from=1" >"$shots/$1"
}
no_window() { window_gone '^Message To Bob$'; }

ann_logs_in_with_bob

# The window of an outside program's send, sent with ctrl+Return.
ipc send-window.out send Bob 'hello from the window'
W=$(window_named "Message To Bob")
[ -n "$W" ] || fail "no window \"Message To Bob\" (see $shots/send-window.out.err)"
wait_for 50 grep -q "^2$" "$shots/send-window.out" || fail "the send was not answered 2"
shot "$shots/msgwin.png"
xdotool windowactivate --sync "$W" key ctrl+Return
wait_end "$ipc_pid" 300 "the outside program heard no end of the send within 30 s"
wait_for 50 no_window || fail "the window did not close after the send"
bob_messages bob-messages-1.txt

# The choice off: an unseen send shows its window and waits.
ipc send-unseen-off.out send --now --hide Bob 'not sent unseen'
unseen_pid=$ipc_pid
W=$(window_named "Message To Bob")
[ -n "$W" ] || fail "an unseen send with the choice off showed no window"
wait_for 50 grep -q "^2$" "$shots/send-unseen-off.out" || fail "the unseen send was not answered 2"
shot "$shots/2-shown-and-waiting.png"
bob_messages bob-messages-2.txt

{
    for name in ann Ann; do XDG_DATA_HOME=$data timeout 10 "$program/mivra-probe" ipc checkuser "$name"; done
    for url in "http://127.0.0.1:$port" "http://127.0.0.1:$port/"; do
        XDG_DATA_HOME=$data timeout 10 "$program/mivra-probe" ipc checkhost "$url"
    done
} >"$shots/checks.txt"

# The waiting window holds unsent text: closing it asks first, and the
# user discards it (the session's end would ask the same).
xdotool windowactivate --sync "$W" key Escape
wait_for 50 grep -q "Confirming UserAction Close" "$log" || fail "closing the unsent window asked nothing"
# The question is logged before its box shows: Alt+D pressed then went to
# the window the box holds, which takes no keys.
box=$(visible_window "Kestrum Confirm" 50)
[ -n "$box" ] || { shot "$shots/no-question.png"; fail "no question box for the unsent window"; }
key_in "$box" alt+d
wait_for 50 no_window || fail "the discarded window stayed"

# The client ends (the waiting program's connection with it); the account's
# choice is turned on as the user would, and ann logs in again.
term_client "$client"
wait_end "$unseen_pid" 100 "the waiting outside program did not end with the client"
users=$data/Kestrum/Users.dat
XDG_DATA_HOME=$data "$program/mivra-probe" sendhidden "$users" ann on || fail "the choice could not be set in $users"
mv "$log" "$shots/dlog-1.txt"
open_login_window
type_password "$win"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the second login did not complete"

ipc send-unseen.out send --now --hide Bob 'hi bob'
wait_end "$ipc_pid" 300 "the unseen send did not end within 30 s"
no_window || fail "the unseen send showed its window"
ipc send-too-long.out send --now --hide Bob "$(head -c 20001 /dev/zero | tr '\0' a)"
wait_end "$ipc_pid" 300 "the over-long unseen send did not end within 30 s"
no_window || fail "the over-long unseen send showed its window"
shot "$shots/3-unseen.png"
bob_messages bob-messages-3.txt
end_client "$client"
