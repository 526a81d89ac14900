# chat_font.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# The connection settings name the font size 22; ann makes the room "Tea
# Room" over curl, logs in and opens it from her Groups tab; the room's
# window is shot at that size, its attachment row shown.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
widget_report
port=$4

make_tea_room
ann_logs_in
wait_for 50 sh -c "grep -q 'changeCheck(,22, was' '$log'" || fail "size 22 was not taken"
reported_shot "$shots/1-main.png"
# The tabs and the rows are higher and wider at this size: the Friends and
# User Groups tabs, then the Groups tab, whose buttons take two lines, the
# room's row below them.
click_tab "$main" "Friends" || fail "the Friends tab did not come to the front"
reported_shot "$shots/friends.png"
click_tab "$main" "User Groups" || fail "the User Groups tab did not come to the front"
reported_shot "$shots/ugroups.png"
click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
reported_shot "$shots/groups.png"
click_list_row "$main" group_list 0
xdotool key Return
room=$(window_named "Chat Room - Tea Room")
[ -n "$room" ] || { shot "$shots/no-room.png"; fail "no window \"Chat Room - Tea Room\""; }
xdotool windowactivate --sync "$room"
xdotool windowsize --sync "$room" 900 600
wait_for 50 grep -q "DoCaptions Done" "$log" || fail "the room laid out no captions"
reported_shot "$shots/2-chat-room.png"
end_client "$client"
