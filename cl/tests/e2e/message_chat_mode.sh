# message_chat_mode.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann's message window to Bob turns to chat mode (Ctrl+M); bob,
# over curl, says a line and types: the line shows, his typing behind it, a
# late typing notice changes nothing; ann types and her own typing line
# comes first while her notice reaches the server.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

ann_logs_in_with_bob
XDG_DATA_HOME=$data timeout 120 "$program/mivra-probe" ipc send Bob 'x' >"$shots/ipc.out" 2>"$shots/ipc.err" &
W=$(window_named "Message To Bob")
[ -n "$W" ] || fail "no window \"Message To Bob\" (see $shots/ipc.err)"
xdotool windowactivate --sync "$W" key ctrl+m
W=$(window_named "Chat With Bob")
[ -n "$W" ] || fail "Ctrl+M did not turn the window to chat mode"

bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login over curl gave no token"
post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=hello%20from%20bob&msg_mode=2" >"$shots/send.txt"
grep -q "message Sent to online user" "$shots/send.txt" || fail "bob's line did not go: $(cat "$shots/send.txt")"
wait_for 100 grep -q "DoDisplayMessages(0,1)" "$log" || fail "bob's line did not reach the chat window"

post "v1=2.6b&tok=$bob&cmd=msg_chat_saying&this_id=7&extra_display=ann&message=bob%20is%20typing" >"$shots/say7.txt"
grep -q "result success" "$shots/say7.txt" || fail "bob's typing notice was refused: $(cat "$shots/say7.txt")"
wait_for 100 grep -q "ShowSayingMessages() - doing [12] saying" "$log" || fail "bob's typing line was not drawn"
drawn=$(count_in_log "doing saying message")
post "v1=2.6b&tok=$bob&cmd=msg_chat_saying&this_id=6&extra_display=ann&message=stale" >"$shots/say6.txt"
grep -q "result success" "$shots/say6.txt" || fail "bob's late notice was refused: $(cat "$shots/say6.txt")"

xdotool windowactivate --sync "$W" key ctrl+End
xdotool type --delay 60 " hi bob"
notice_answered() { grep -A5 "SendSayingCallback(" "$log" | grep -q "result success"; }
wait_for 100 notice_answered || fail "ann's typing notice got no success"
# Bob's updates hold ann's typing as she typed it.
bob_heard_it() {
    post "v1=2.6b&tok=$bob&cmd=cmd_update_data" >>"$shots/bob-updates.txt"
    grep -q 'chat_msg_say .*cx hi bob\\c' "$shots/bob-updates.txt"
}
wait_for 100 bob_heard_it || fail "bob's updates lack ann's typing (see $shots/bob-updates.txt)"
settled_shot "$shots/chatmode.png"
echo "drawn-before-late $drawn" >"$shots/counts.txt"

# Enter sends the line; the window stays in chat mode with an empty box.
sent_before=$(count_in_log "Status Text 0 {Message sent to Bob")
xdotool windowactivate --sync "$W" key Return
wait_for 100 sh -c "[ \$(grep -c 'Status Text 0 {Message sent to Bob' '$log') -gt $sent_before ]" ||
    fail "Enter did not send the line"
[ -n "$(window_named "Chat With Bob")" ] || fail "the chat window closed after the send"
settled_shot "$shots/sent.png"
end_client "$client"
