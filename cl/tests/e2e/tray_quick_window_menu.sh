# tray_quick_window_menu.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. trayer holds the tray at the screen's top left (the docked quick-message
# window takes the right edge); ann (a new
# account, server defaults) logs in and her quick-message window shows; a
# right click on the tray icon opens the tray menu, "State (Online)" >
# "Online Message" > "Busy" sets her online message, which the next right
# click shows and the server keeps.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
start_trayer left
ann_logs_in_with_bob "cmd=cmd_set_prefs&c_i_1=1&c_name_1=tip_combo_index&c_value_1=0"
wait_for 50 grep -q "SetTrayState(2)" "$log" || fail "the tray did not show ann online within 5 s"

# The quick-message window: of the windows named "Kestrum - Ann" the one
# that skips the task bar.
quick=""
quick_shows() {
    for id in $(find_windows --onlyvisible --name '^Kestrum - Ann$' 2>/dev/null); do
        xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && quick=$id
    done
    [ -n "$quick" ]
}
wait_for 50 quick_shows
[ -n "$quick" ] || fail "no quick-message window"
grep "Quick window controls:" "$log" | tail -n 1 >"$shots/quick.txt"
shot "$shots/1-quick.png"

panel=$(find_windows --onlyvisible --class trayer | head -n 1)
wait_for 50 sh -c "xdotool getwindowgeometry --shell $panel | grep -q '^WIDTH=\([2-9]\|[1-9][0-9]\)'" ||
    fail "the tray icon did not reach the panel"
eval "$(xdotool getwindowgeometry --shell "$panel")"
icon_x=$((X + WIDTH / 2))
icon_y=$((Y + HEIGHT / 2))
# right_click_tray: the tray menu at the cursor, once it maps.
right_click_tray() {
    menus_closed "$client" 50 || fail "the tray menu stayed open"
    xdotool mousemove "$icon_x" "$icon_y" click 3
    menus_open "$client" 1 100 || { shot "$shots/no-tray-menu.png"; fail "the tray menu did not open"; }
}
right_click_tray
shot "$shots/2-menu.png"
# Go To Group, State (Online) > Online (marked on opening), Idle, Idle until...,
# Offline, Offline until..., Offline With Message and its four messages
# (merged by default), Online Message > (No Message) (marked), At work,
# At home, Busy.
xdotool key Down Down Right
menus_open "$client" 2 50 || fail "the State submenu did not open"
xdotool key Down Down Down Down Down Down Down Down Down Down Right
menus_open "$client" 3 50 || fail "the Online Message submenu did not open"
xdotool key Down Down Down Return
# A login of ann over curl ends her client's session, and a save of the
# client's that reached the server after it was refused: the server is asked
# once the client has the answers of both requests the choice sends, its
# preferences and its state.
busy_answered() {
    [ "$(sed -n '/SetOnlineMessage(Busy)/,$p' "$log" | grep -c 'DoCallbackForce')" -ge 2 ]
}
wait_for 100 busy_answered || fail "the client had no answer to its online message Busy within 10 s: $(grep -a \
    'SetOnlineMessage' "$log" | tail -n 2 | tr '\n' ' ')"
wait_for 50 sh -c "curl -s -m 10 --http0.9 -d 'r_login=1&user=ann&pass=annpw&v1=1.6c' http://127.0.0.1:$port/ |
    grep -aq '^p_online_msg Busy'" || {
    # What the menu chose and what the client sent tell a key gone astray
    # from a save that never reached the server.
    shot "$shots/no-busy.png"
    fail "the server did not keep the online message Busy; it has \"$(post "r_login=1&user=ann&pass=annpw&v1=1.6c" |
        grep -a '^p_online_msg ' | tr -d '\r')\"; the client logged: $(grep -a 'SetOnlineMessage\|SERVER SAVE PREFS' "$log" |
        tail -n 4 | tr '\n' ' ')"
}
post "r_login=1&user=ann&pass=annpw&v1=1.6c" | grep -a "^p_online_msg " | tr -d "\r" >"$shots/online_msg.txt"
right_click_tray
shot "$shots/3-state.png"
xdotool key Escape
kill "$TRAYER_PID" 2>/dev/null
end_client "$client"
