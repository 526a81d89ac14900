# help_todo_tips_help.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. The desktop's opener of web pages and HTML files is a recording
# program (each address it gets appended to SHOTS/record.txt). ann logs in;
# with the Friends tab in front, Help > "For this window" opens the page;
# Help > "About Kestrum..." shows the About box (about.png), closed with Return.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
record_link_opener
ann_logs_in
show_friends_tab
shot "$shots/friends.png"
# Help > For this window (the menu's first item).
key_in "$main" alt+h
wait_for 50 grep -q "It's owner is a form" "$log" || fail "the Help menu was not built"
menus_open "$client" 1 50 || { shot "$shots/no-help-menu.png"; fail "the Help menu did not open"; }
shot "$shots/help-menu.png"
xdotool key Return
wait_for 100 test -s "$record" || fail "nothing reached the recording opener"
echo "record: $(tail -n 1 "$record")"
# Help > About Kestrum...
menus_closed "$client" 50 || fail "the Help menu stayed open"
key_in "$main" alt+h
menus_open "$client" 1 50 || { shot "$shots/no-help-menu.png"; fail "the Help menu did not open again"; }
xdotool key a
about=$(visible_window 'About Kestrum' 100)
[ -n "$about" ] || fail "no window \"About Kestrum\""
settled_shot "$shots/about.png"
xdotool windowactivate --sync "$about"
xdotool key Return
wait_for 50 window_gone '^About Kestrum$' || fail "the About box stayed"
end_client "$client"
