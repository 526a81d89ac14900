# docked_chat.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann's preferences dock the chat rooms she opens; she opens "Tea Room",
# which lands inside the main window with no menu bar of its own
# (docked.png); the main window's bar carries "Chat Room Options"
# (options.png). Ctrl+L in the main window logs her out once: the room's File
# menu does not compete with the main window's (logged-out.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

make_tea_room
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=chat_dock_manual_opened&c_value_1=1" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
ann_logs_in

click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
click_list_row "$main" group_list 0
xdotool key Return
wait_for 100 grep -q "Did a merge, so calling activate for window \[Chat Room - Tea Room\]" "$log" ||
    fail "the room was not docked with its options menu in the main window"
visible_window "Chat Room - Tea Room" 10 >/dev/null && fail "the docked room is a window of its own"
xdotool windowactivate --sync "$main"
shot "$shots/docked.png"

# The options menu opens from the main window's bar, where the report shows it.
item_place "$(xdotool getwindowname "$main")" "Chat Room Options"
# shellcheck disable=SC2086
xdotool mousemove $item_at click 1
menus_open "$client" 1 50 || fail "no menu opened from the main window's bar"
shot "$shots/options.png"
xdotool key Escape
menus_closed "$client" 50 || fail "Escape left the menu open"

before=$(grep -c "X Logout 1" "$log")
xdotool windowactivate --sync "$main"
xdotool key ctrl+l
wait_for 100 sh -c "[ \$(grep -c 'X Logout 1' '$log') -gt $before ]" || fail "Ctrl+L did not log out"
login_again=$(visible_window 'Kestrum Login' 100)
[ -n "$login_again" ] || fail "no login window after the logout"
shot "$shots/logged-out.png"
echo "logouts: $(grep -c "X Logout 1" "$log")"
end_client "$client"
