# chat_mode_opens.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann has "Start in chat mode with other users" ticked; bob sends
# her two messages over curl and she opens the first from her Messages tab:
# it opens in a chat window with bob, the second message after it, and no
# reader opens.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

ann_prefs chat_mode_other_users=true tip_combo_index=0
ann_logs_in_with_bob
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
for text in "first from bob" "second from bob"; do
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=$(echo "$text" | sed 's/ /%20/g')" >"$shots/send.txt"
    grep -q "message Sent to" "$shots/send.txt" || fail "the send was refused: $(cat "$shots/send.txt")"
done
wait_for 100 grep -q "message_list draw, index=1 " "$log" || fail "no second row within 10 s"
shot "$shots/1-list.png"

# The older message's row: the list shows the newest first.
rows=$(grep -o "message_list draw, index=[0-9]* .*" "$log" | tail -n 2 | tr '\n' '|')
echo "rows: $rows"
open_row 1
chat=$(window_named "Chat With Bob")
[ -n "$chat" ] || { shot "$shots/no-chat.png"; fail "no window \"Chat With Bob\" ($(xdotool search --onlyvisible --name 'Bob' getwindowname %@ | tr '\n' '|'))"; }
activate "$chat"
# Both messages in the chat view, once the window has laid them out.
both_shown() {
    report_now
    awk -F '\t' '$1 == "textline" && $2 == "Chat With Bob" { t = t $4 "|" }
                  END { exit !(index(t, "first from bob") && index(t, "second from bob")) }' "$report.last"
}
wait_for 50 both_shown || { shot "$shots/not-both.png"; fail "the chat window shows: $(grep '^textline	Chat With Bob' "$report.last" | cut -f 4 | tr '\n' '|')"; }
grep -q "^window	Message from Bob" "$report.last" && fail "a reader opened beside the chat window"
grep "^textline	Chat With Bob" "$report.last" | cut -f 4
shot "$shots/2-chat.png"
end_client "$client"
