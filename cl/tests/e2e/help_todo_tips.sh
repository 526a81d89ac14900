# help_todo_tips.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# trayer holds the tray at the screen's top left; ann's tray menu is in its
# advanced mode, which Help leads. Ctrl+T in the main window opens "To Do"; ann types "buy
# milk" and presses Save: the status says "Saved on server" and the box's
# title names the last change. Then the tray's Help > Tips opens "Kestrum
# Tips" at tip 1, and Next Tip goes to tip 2. At the end, over curl, the
# server answers her to-do text.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
start_trayer left
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=default_show_quick_message_window&c_value_1=false\
&c_i_2=1&c_name_2=tip_combo_index&c_value_2=0&c_i_3=1&c_name_3=only_show_simple&c_value_3=0" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
ann_logs_in
show_friends_tab
wait_for 50 grep -q "SetTrayState(2)" "$log" || fail "the tray did not show ann online within 5 s"

# To Do from the main window.
key_in "$main" ctrl+t
todo=$(window_named "To Do")
[ -n "$todo" ] || { shot "$shots/no-todo.png"; fail "no window \"To Do\""; }
wait_for 100 grep -q "ToDo: filled" "$log" || fail "the to-do window was not filled"
xdotool windowactivate --sync "$todo"
click_widget "$todo" ToDo
xdotool key ctrl+a
xdotool type --delay 20 "buy milk"
xdotool key alt+s
wait_for 100 grep -q "Saved on server" "$log" || { shot "$shots/not-saved.png"; fail "no \"Saved on server\""; }
wait_for 50 grep -q "ToDo caption: To Do - Last modified at" "$log" || fail "the box's title names no change"
grep "ToDo caption:" "$log" | tail -n 1 >"$shots/caption.txt"
settled_shot "$shots/todo.png"
# Escape cancels the window's requests and leaves it open; its close box closes it.
xdotool windowactivate --sync "$todo"
xdotool key Escape alt+F4
wait_for 50 window_gone '^To Do$' || fail "the to-do window did not close"

# Tips from the tray menu: Help, its first entry Tips.
panel=$(find_windows --onlyvisible --class trayer | head -n 1)
wait_for 50 sh -c "xdotool getwindowgeometry --shell $panel | grep -q '^WIDTH=\\([2-9]\\|[1-9][0-9]\\)'" ||
    fail "the tray icon did not reach the panel"
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
menus_open "$client" 1 100 || { shot "$shots/no-tray-menu.png"; fail "the tray menu did not open"; }
shot "$shots/tray-menu.png"
xdotool key Down Right
menus_open "$client" 2 50 || { shot "$shots/no-help-menu.png"; fail "the tray's Help submenu did not open"; }
xdotool key Return
tips=$(window_named "Kestrum Tips")
[ -n "$tips" ] || { shot "$shots/no-tips.png"; fail "no window \"Kestrum Tips\""; }
wait_for 50 grep -q "Tips: showing Tip #1 (out of " "$log" || fail "the tips window did not show tip 1"
grep "Tips: showing" "$log" | tail -n 1 >"$shots/tip1.txt"
shot "$shots/tips-1.png"
xdotool windowactivate --sync "$tips"
click_widget "$tips" NextButton
wait_for 50 grep -q "Tips: showing Tip #2 (out of " "$log" || fail "Next Tip did not show tip 2"
grep "Tips: showing" "$log" | tail -n 1 >"$shots/tip2.txt"
settled_shot "$shots/tips.png"
click_widget "$tips" CloseButton
wait_for 50 window_gone '^Kestrum Tips$' || fail "the tips window did not close"

kill "$TRAYER_PID" 2>/dev/null
term_client "$client"
stop_openbox
# Over curl, once the client has ended: the server keeps the text.
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=todo" | tr -d '\r' >"$shots/todo-reply.txt"
cat "$shots/todo-reply.txt"
exit "$status"
