# paste_empty_clipboard.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann's message window to Bob; nothing holds the clipboard of the
# new display. Ctrl+V in her text, then "z" typed and Ctrl+Enter: the client
# is still there after the paste, and the message goes. Prints "alive after
# the paste" and "sent".
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
ann_logs_in_with_bob
XDG_DATA_HOME=$data timeout 60 "$program/mivra-probe" ipc send Bob 'x' >"$shots/ipc.out" 2>"$shots/ipc.err" &
W=$(window_named "Message To Bob")
[ -n "$W" ] || fail "no window \"Message To Bob\" (see $shots/ipc.err)"
xdotool windowactivate --sync "$W" key ctrl+End ctrl+v
typed=$(count_in_log "Checking the sender of Key 122")
xdotool type --delay 20 z
# The key after the paste reached the window: the paste is over.
wait_for 50 sh -c "[ \$(grep -c 'Checking the sender of Key 122' '$log') -gt $typed ]" ||
    { pid_gone "$client" && fail "the client ended after Ctrl+V"; fail "the key after Ctrl+V did not reach the window"; }
pid_gone "$client" && fail "the client ended after Ctrl+V"
echo "alive after the paste"
shot "$shots/1-pasted.png"
sent_before=$(count_in_log "Status Text 0 {Message sent to Bob")
xdotool key ctrl+Return
wait_for 100 sh -c "[ \$(grep -c 'Status Text 0 {Message sent to Bob' '$log') -gt $sent_before ]" || fail "Ctrl+Enter did not send"
echo "sent"
wait_for 100 window_gone '^Message To Bob$' || fail "the window did not close after the send"
end_client "$client"
