# data_viewer.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob sends ann a text file with CR LF line ends; ann logs in with the
# Messages tab in front, opens the attachment's sub-menu on the message
# and picks "View readme.txt using ...": the data viewer, captioned with
# the file's name, shows the text. Then a GIF bob sends is viewed as a
# picture. She logs out.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# No question after a download: the attachments stay on the server.
ann_logs_in_with_bob "cmd=cmd_set_prefs&c_i_1=1&c_name_1=auto_delete_attachments&c_value_1=2"
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
printf 'First line of the notes\r\nSecond line\r\nThird line, the last\r\n' >"$shots/readme.txt"
curl -s -m 10 --http0.9 -F v1=2.6b -F "tok=$bob" -F cmd=u_send_message -F extra_display=ann -F message=notes \
    -F "attach=@$shots/readme.txt" "http://127.0.0.1:$port/" >/dev/null
wait_for 50 grep -q "message_list draw, index=0 (1)" "$log" || fail "the message with the file was not listed"

# view_attachment ROW NAME: the row's (from 0) menu from its end upwards: Delete
# message, View using default text viewing application, Save message, Print
# message, then the attachment's sub-menu; its second item views it here.
view_attachment() {
    xdotool windowactivate --sync "$main"
    menus=$(grep -c "MessagesPopup on" "$log")
    click_list_row "$main" message_list "$1"
    click_list_row "$main" message_list "$1" 3
    wait_for 50 sh -c "[ \$(grep -c 'MessagesPopup on' '$log') -gt $menus ]" || fail "no menu within 5 s"
    xdotool key Up Up Up Up Up Right Down
    shot "$shots/$2-menu.png"
    xdotool key Return
}
# viewer_shows TITLE LOG_LINE SHOT: the viewer window of that title ($viewer)
# once the log says it showed its data; the screen then goes to SHOT.
viewer_shows() {
    viewer=$(visible_window "$1" 100)
    [ -n "$viewer" ] || fail "no viewer titled $1 within 10 s"
    wait_for 50 grep -q "$2" "$log" || fail "the viewer $1 showed nothing"
    settled_shot "$shots/$3"
}
view_attachment 0 readme
viewer_shows readme.txt "Showing data of type \[" viewer-text.png
xdotool windowclose "$viewer" 2>/dev/null

# A two-frame 120 x 80 GIF, written by the test beside the shots.
[ -s "$shots/dots.gif" ] || fail "no dots.gif from the test"
curl -s -m 10 --http0.9 -F v1=2.6b -F "tok=$bob" -F cmd=u_send_message -F extra_display=ann -F message=picture \
    -F "attach=@$shots/dots.gif;type=image/gif" "http://127.0.0.1:$port/" >/dev/null
wait_for 50 grep -q "message_list draw, index=1 (2)" "$log" || fail "the message with the picture was not listed"
view_attachment 0 dots
viewer_shows dots.gif "DataView:classname=gif" viewer-gif.png
xdotool getwindowgeometry --shell "$viewer" >"$shots/gif.geometry"
xdotool windowclose "$viewer" 2>/dev/null

ann_logs_out_and_lists "$shots/all-messages.txt"
end_client "$client"
