# message_actions.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann logs in with the Messages tab in front; bob sends her three
# messages; she selects them all, right-clicks one and trashes them with
# Ctrl+D; bob sends one more, which she answers from the menu's first row;
# she logs out and the server is asked for her messages over curl.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
ann_logs_in_with_bob
click_tab "$main" 150 30 || fail "the Messages tab did not come to the front"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
for text in m1 m2 m3; do
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=$text" >/dev/null
done
wait_for 50 grep -q "message_list draw, index=2 " "$log" || fail "no third row within 5 s"
xdotool mousemove --window "$main" 300 97 click 1
xdotool key --window "$main" ctrl+a
xdotool mousemove --window "$main" 300 97 click 3
wait_for 50 grep -q "MessagesPopup(3 selected)" "$log" || fail "no menu within 5 s"
shot "$shots/popup.png"
xdotool key Escape ctrl+d
wait_for 50 grep -q "3 messages moved to trash" "$log" || fail "no result text within 5 s"
shot "$shots/trashed.png"

draws=$(grep -c "message_list draw, index=0 (1)" "$log")
post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=please%20answer" >/dev/null
wait_for 50 sh -c "[ \$(grep -c 'message_list draw, index=0 (1)' '$log') -gt $draws ]" ||
    fail "the fourth message was not listed alone"
xdotool mousemove --window "$main" 300 97 click 1
xdotool mousemove --window "$main" 300 97 click 3
wait_for 50 grep -q "MessagesPopup(1 selected)" "$log" || fail "no menu on the fourth within 5 s"
xdotool key Down Return
wait_for 50 grep -q "OpenUserWindowWithMessage(1,2," "$log" || fail "no reply window within 5 s"
shot "$shots/reply.png"

ann_logs_out_and_lists "$shots/all-messages.txt"
"$program/mivra-probe" records <"$shots/all-messages.txt" >"$shots/records.txt"
end_client "$client"
