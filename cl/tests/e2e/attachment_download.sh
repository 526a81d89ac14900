# attachment_download.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Bob sends alice a file of 300000 bytes; alice logs in with the
# Messages tab in front and saves it from the attachment's pop-up menu: the
# save dialog gets a path typed into it once the download has ended behind
# it, so the file is saved as the dialog returns and the progress window
# never shows, and the saved file is the one bob sent. (Answered before the
# download ends, the dialog leaves the rest to the progress window.)
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
# The file dialog is answered once its name field has the focus (the report hook).
widget_report
port=$4
head -c 300000 /dev/urandom >"$shots/att.bin"
tok=$(login alice pw-a)
[ -n "$tok" ] || fail "alice's login over curl gave no token"
# No question after the download: the attachment stays on the server.
post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=auto_delete_attachments&c_value_1=2" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
bob=$(login bob pw-b)
[ -n "$bob" ] || fail "bob's login gave no token"
curl -s -m 10 --http0.9 -F v1=2.6b -F "tok=$bob" -F cmd=u_send_message -F extra_display=alice -F message=file \
    -F "attach=@$shots/att.bin" "http://127.0.0.1:$port/" >"$shots/sent.txt"
user_logs_in alice pw-a 'Kestrum - Alice'
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
wait_for 50 grep -q "message_list draw, index=0 (1)" "$log" || fail "bob's message was not listed"
click_list_row "$main" message_list 0
click_list_row "$main" message_list 0 3
wait_for 50 grep -q "MessagesPopup on" "$log" || fail "no menu within 5 s"
grep "MessagesPopup on" "$log" | tail -n 1 | grep -q "(1 attachments)" || fail "the menu is not on the message with the file"
# From the menu's end upwards: Delete message, View..., Save message, Print
# message, then the attachment's submenu; its first entry is "Save att.bin".
xdotool key Up Up Up Up Up Right
shot "$shots/attachment-menu.png"
xdotool key Return
dialog=$(visible_window 'Save As' 100)
[ -n "$dialog" ] || fail "no save dialog within 10 s"
saved="$shots/saved"
rm -rf "$saved"
mkdir -p "$saved"
wait_for 200 grep -q "DownloadCallbackFinish()" "$log" || fail "the download did not end behind the save dialog"
answer_file_dialog "$dialog" 'Save As' "$saved/att.bin" "$shots/save-dialog.png" || fail "the save dialog did not take att.bin"
wait_for 100 sh -c "[ \$(stat -c %s '$saved/att.bin' 2>/dev/null || echo 0) -eq 300000 ]" || fail "att.bin was not saved whole"
shot "$shots/saved.png"
cmp "$saved/att.bin" "$shots/att.bin" || fail "the saved file differs from the one sent"
grep -q "SaveFileWithErrorBox.2(" "$log" || fail "the file was not saved as the dialog returned"
! grep -q "Done Save Data" "$log" || fail "the progress window was shown"
ls "$data"/Kestrum/users/*/cache/ >"$shots/cache.txt"
grep -qx "f0" "$shots/cache.txt" || fail "the download cache holds no copy: $(cat "$shots/cache.txt")"
end_client "$client"
