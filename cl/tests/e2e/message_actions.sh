# message_actions.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann logs in with the Messages tab in front; bob sends her three
# messages; she selects them all, right-clicks one and trashes them with
# Ctrl+D; bob sends one more, which she answers from the menu's first row;
# she writes "ok" and sends it with Ctrl+Return. Bob then sends one message
# with two files of one name: "Save All Attachments" into a folder typed
# into the dialog keeps both, and "Delete notes.txt from server", confirmed,
# deletes the first on the server. She logs out and the server is asked for
# her messages over curl.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
# The file dialog is answered once its name field has the focus (the report hook).
widget_report
port=$4
# No question after a download: the attachments stay on the server.
ann_logs_in_with_bob "cmd=cmd_set_prefs&c_i_1=1&c_name_1=auto_delete_attachments&c_value_1=2"
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
for text in m1 m2 m3; do
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=$text" >/dev/null
done
wait_for 50 grep -q "message_list draw, index=2 " "$log" || fail "no third row within 5 s"
click_list_row "$main" message_list 0
key_in "$main" ctrl+a
click_list_row "$main" message_list 0 3
wait_for 50 grep -q "MessagesPopup(3 selected)" "$log" || fail "no menu within 5 s"
shot "$shots/popup.png"
xdotool key Escape ctrl+d
wait_for 50 grep -q "3 messages moved to trash" "$log" || fail "no result text within 5 s"
shot "$shots/trashed.png"

draws=$(grep -c "message_list draw, index=0 (1)" "$log")
post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=please%20answer" >/dev/null
wait_for 50 sh -c "[ \$(grep -c 'message_list draw, index=0 (1)' '$log') -gt $draws ]" ||
    fail "the fourth message was not listed alone"
click_list_row "$main" message_list 0
click_list_row "$main" message_list 0 3
wait_for 50 grep -q "MessagesPopup(1 selected)" "$log" || fail "no menu on the fourth within 5 s"
xdotool key Down Return
wait_for 50 grep -q "OpenUserWindowWithMessage(1,2," "$log" || fail "no reply window within 5 s"
shot "$shots/reply.png"
reply=$(visible_window 'Message To Bob' 100)
[ -n "$reply" ] || fail "no window titled Message To Bob"
xdotool windowactivate --sync "$reply" key ctrl+a
xdotool type --delay 20 ok
xdotool key ctrl+Return
bob_has_ok() { post "v1=2.6b&tok=$bob&cmd=cmd_all_messages&mid_from=1" | grep -qx "data ok"; }
wait_for 50 bob_has_ok || fail "bob has no message \"ok\" within 5 s"
post "v1=2.6b&tok=$bob&cmd=cmd_all_messages&mid_from=1" >"$shots/bob-messages.txt"

# Two files of one name in one message.
mkdir -p "$shots/a" "$shots/b"
printf 'first notes\n' >"$shots/a/notes.txt"
printf 'second notes, a little longer\n' >"$shots/b/notes.txt"
curl -s -m 10 --http0.9 -F v1=2.6b -F "tok=$bob" -F cmd=u_send_message -F extra_display=ann -F message=files \
    -F "attach=@$shots/a/notes.txt" -F "attach2=@$shots/b/notes.txt" "http://127.0.0.1:$port/" >/dev/null
wait_for 50 grep -q "message_list draw, index=1 (2)" "$log" || fail "the message with files was not listed"
saved="$shots/saved"
rm -rf "$saved"
mkdir -p "$saved"
# From the menu's end upwards: Delete message, View..., Save message, Print
# message, the two attachments' submenus, then "Save All Attachments".
# attachment_menu: the menu of the row holding the files (the first or second).
attachment_menu() {
    xdotool windowactivate --sync "$main"
    for row in 0 1; do
        menus=$(grep -c "MessagesPopup on" "$log")
        click_list_row "$main" message_list "$row"
        click_list_row "$main" message_list "$row" 3
        wait_for 50 sh -c "[ \$(grep -c 'MessagesPopup on' '$log') -gt $menus ]" || fail "no menu within 5 s"
        grep "MessagesPopup on" "$log" | tail -n 1 | grep -q "(2 attachments)" && return 0
        xdotool key Escape
    done
    fail "no row with the two files"
}
attachment_menu
xdotool key Up Up Up Up Up Up Up
shot "$shots/attachments-menu.png"
xdotool key Return
dialog=$(visible_window 'Select folder to save attachments in' 100)
[ -n "$dialog" ] || fail "no folder dialog within 10 s"
answer_file_dialog "$dialog" 'Select folder to save attachments in' "$saved/" || fail "the folder dialog did not take $saved"
wait_for 150 sh -c "[ -s '$saved/notes.txt' ] && [ -s '$saved/notes (2).txt' ]" || fail "the two files were not saved"
shot "$shots/saved.png"
attachment_menu
xdotool key Up Up Up Up Up Up Right Up
shot "$shots/delete-menu.png"
xdotool key Return
confirm=$(visible_window 'Kestrum Confirm' 100)
[ -n "$confirm" ] || fail "no question before the deletion"
shot "$shots/delete-question.png"
xdotool windowactivate --sync "$confirm" key Tab Return  # Cancel has the focus
wait_for 50 grep -q "RefreshQuotaUsed" "$log" || fail "no answer to the deletion within 5 s"
shot "$shots/deleted.png"

ann_logs_out_and_lists "$shots/all-messages.txt"
"$program/mivra-probe" records <"$shots/all-messages.txt" >"$shots/records.txt"
# The first file of the message "files" is gone from the server already.
files_mid=$(grep -B1 -x "data files" "$shots/all-messages.txt" | sed -n 's/^message2 \([0-9]*\):.*/\1/p')
[ -n "$files_mid" ] || fail "no message \"files\" in ann's list"
tok=$(login ann annpw)
post "v1=2.6b&tok=$tok&cmd=del_msg_attachment&mid=$files_mid&aid=0" >"$shots/deleted-again.txt"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
end_client "$client"
