# message_not_sent.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann logs in with bob on her list; an outside program (mivra-probe
# ipc) opens her window of a message to Bob. Closing it (Alt+F4) asks
# "Message has not been sent": Escape keeps the window ("window kept");
# asked again, a click on "Discard it" closes it ("window discarded").
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
msg_gone() { window_gone '^Message To Bob$'; }
box_gone() { window_gone "^$1\$" "$2"; }
ann_logs_in_with_bob
XDG_DATA_HOME=$data timeout 120 "$program/mivra-probe" ipc send Bob 'not sent yet' >"$shots/ipc.out" 2>"$shots/ipc.err" &
ipc_pid=$!
W=$(window_named "Message To Bob")
[ -n "$W" ] || fail "no window \"Message To Bob\" (see $shots/ipc.err)"
shot "$shots/1-window.png"
key_in "$W" --clearmodifiers alt+F4
box=$(visible_window "Kestrum Confirm" 50)
[ -n "$box" ] || { shot "$shots/no-question.png"; fail "no question when the window closed"; }
shot "$shots/2-question.png"
key_in "$box" Escape
wait_for 30 box_gone "Kestrum Confirm" "$box" || { shot "$shots/escape-ignored.png"; fail "Escape did not answer the question"; }
msg_gone || echo "window kept"
shot "$shots/3-kept.png"
key_in "$W" --clearmodifiers alt+F4
box=$(visible_window "Kestrum Confirm" 50)
[ -n "$box" ] || fail "no question at the second close"
press_confirm "$box" "&Discard it"
wait_for 50 msg_gone && echo "window discarded"
shot "$shots/4-discarded.png"
kill "$ipc_pid" 2>/dev/null
wait "$ipc_pid" 2>/dev/null
end_client "$client"
