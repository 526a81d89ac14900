# group_editor_chat.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in; "Create Chat Room" on her Groups tab opens the editor
# "Create New Chat Room", she types the title "Tea Room" and saves; the saved
# editor is shot, and her subscription data over curl lists the room.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

ann_logs_in
main=$(main_window "Kestrum - Ann" 200)
[ -n "$main" ] || fail "no main window"
click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
shot "$shots/groups.png"
# The tab's "Create Chat Room" button, last of its button row (window coordinates).
xdotool mousemove --window "$main" "${CREATE_CHAT_X:-454}" "${CREATE_CHAT_Y:-59}" click 1
editor=$(window_named "Create New Chat Room")
[ -n "$editor" ] || fail "no window \"Create New Chat Room\""
xdotool windowactivate --sync "$editor"
# The title box has the focus when the editor shows.
xdotool type --delay 30 "Tea Room"
click_widget "$editor" CreateButton
wait_for 100 grep -q "Status Text 0 {Group Details Saved}" "$log" || fail "the room was not saved"
wait_for 50 sh -c "xdotool search --onlyvisible --name '^Modifying Chat Room\$'" ||
    fail "the editor's caption did not become \"Modifying Chat Room\""
settled_shot "$shots/chatroom.png"

tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_sub_data" >"$shots/sub-data.txt"
end_client "$client"
