# ugroup_editor.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Alice has the user group "team" with bob (made over curl) and logs in;
# "Create A User Group" opens "Create New User Group", "Sales" is typed as
# its name, "Add Members >>" then "Add Other Users" opens "Add Users to
# Sales", where Bob is found and taken; "Save Changes" stores the group and
# the caption becomes "User Group "Sales"". Curl as alice then reads the
# stored group (SHOTS/get-ugroup.txt).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys go once the client's focus is in their window (the report hook).
widget_report

tok=$(login alice alicepw)
[ -n "$tok" ] || fail "alice's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:2:010100000:Bob" >"$shots/team-save.txt"
grep -q "result success" "$shots/team-save.txt" || fail "team was not made: $(cat "$shots/team-save.txt")"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null

user_logs_in alice alicepw "Kestrum - Alice"
click_tab "$main" "User Groups" || fail "the User Groups tab did not come to the front"
# "Create A User Group" is the second button of the tab's row.
xdotool mousemove --window "$main" "${CREATE_UGROUP_X:-150}" "${CREATE_UGROUP_Y:-62}" click 1
editor=$(window_named "Create New User Group")
[ -n "$editor" ] || { shot "$shots/no-editor.png"; fail "no window \"Create New User Group\""; }
wait_for 100 grep -q "GetOptionsCallback-done" "$log" || fail "the new group's values did not come"
# A new group's name box has the focus.
xdotool windowactivate --sync "$editor"
xdotool type --delay 20 Sales
settled_shot "$shots/new-ugroup.png"

# "Add Members >>"; the last entry of its menu is "Add Other Users".
click_widget "$editor" AddButton
menus_open "$client" 1 50 || { shot "$shots/no-add-menu.png"; fail "\"Add Members >>\" opened no menu"; }
xdotool key Up Return
search=$(window_named "Add Users to Sales")
[ -n "$search" ] || { shot "$shots/no-search.png"; fail "no window \"Add Users to Sales\""; }
searches=$(count_in_log "Search OK")
wait_for 100 grep -q "Search OK" "$log" || fail "the first user search got no answer"
# Bob by name: the search box at the top, Enter searches.
before=$(count_in_log "Search OK")
activate "$search" || fail "\"Add Users to Sales\" did not become the active window"
widget_place "Add Users to Sales" search_for
# shellcheck disable=SC2086
xdotool mousemove $widget_at click --repeat 3 1
focus_in "Add Users to Sales" 50 || fail "the client's focus did not come into \"Add Users to Sales\": $(grep '^focus' "$report.last")"
type_exactly bob || fail "the search box held \"$(xclip -o -selection clipboard)\", not \"bob\""
xdotool key Return
wait_for_more 100 "Search OK" "$before" || fail "the search for bob got no answer"
grep -q "search_for=bob&" "$log" || fail "the search for bob was not sent"
screen_settled || fail "the search window was still being drawn after 5 s"
# Bob is the one row: a click on it gives the list the focus, Home selects him, Enter takes him.
click_list_row "$search" user_list 0
xdotool key Home Return
wait_for 50 grep -q "Bob added to Sales" "$log" || { shot "$shots/no-add.png"; fail "Bob was not added to Sales"; }
shot "$shots/add-users.png"

# "Save Changes".
xdotool windowactivate --sync "$editor"
click_widget "$editor" SaveButton
saved=$(window_named 'User Group "Sales"')
[ -n "$saved" ] || { shot "$shots/not-saved.png"; fail "the caption did not become User Group \"Sales\""; }
settled_shot "$shots/ugroup.png"

tok=$(login alice alicepw)
[ -n "$tok" ] || fail "alice's second login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_sub_data" >"$shots/sub-data.txt"
ugid=$(sed -n 's/^ugroup 1:\([0-9][0-9]*\):.*:Sales\r*$/\1/p' "$shots/sub-data.txt" | head -n 1)
[ -n "$ugid" ] || fail "alice's groups do not list Sales: $(cat "$shots/sub-data.txt")"
post "v1=2.6b&tok=$tok&cmd=cmd_get_ugroup&hid=1&ugid=$ugid" >"$shots/get-ugroup.txt"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
end_client "$client"
