# tray_and_alerter.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. trayer holds the tray at the screen's top right; ann logs in,
# bob sends her a message over curl, the tray icon blinks and the alerter
# ripples in the bottom-right corner; a click on the alerter (or, without
# one, on the tray icon) opens the message.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
start_trayer right
# Tips off: the login's tip would wait in the second queue and keep the
# tray in its quiet-item state.
# The quick-message window off: docked at the right edge it would cover the tray panel.
no_quick_window=1
ann_logs_in_with_bob "cmd=cmd_set_prefs&c_i_1=1&c_name_1=tip_combo_index&c_value_1=0&c_i_2=1&c_name_2=default_show_quick_message_window&c_value_2=false"
wait_for 50 grep -q "SetTrayState(2)" "$log" || fail "the tray did not show ann online within 5 s"
panel=$(find_windows --onlyvisible --class trayer | head -n 1)
xdotool getwindowgeometry --shell "$panel" >"$shots/tray.geometry"
# The icon is embedded by the time the panel has grown to hold it.
wait_for 50 sh -c "xdotool getwindowgeometry --shell $panel | grep -q '^WIDTH=\([2-9]\|[1-9][0-9]\)'" ||
    fail "the tray icon did not reach the panel"
xdotool getwindowgeometry --shell "$panel" >"$shots/tray.geometry"
eval "$(cat "$shots/tray.geometry")"
# shot_showing COLOUR FILE: the whole screen, taken again (at most 3 s) until
# the tray panel in it shows the colour (#RRGGBB).
shot_showing() {
    wait_for 30 tray_shows "$1" "$2" || fail "the tray did not show $1 in $2"
    echo "screenshot: $2"
}
# tray_shows COLOUR FILE: the screen taken as FILE; true when its tray panel shows COLOUR.
tray_shows() {
    import -window root "$2" && convert "$2" -crop "${WIDTH}x${HEIGHT}+$X+$Y" txt:- | grep -qi "$1"
}
shot_online() { shot_showing "#00FF00" "$1"; }
shot_online "$shots/1-tray.png"

# Another program of this user asks the running client who is logged in where.
record() {
    printf '%s %d\n%s\0' "$1" $((${#2} + 1)) "$2" |
        timeout 5 socat - "UNIX-CONNECT:$XDG_RUNTIME_DIR/Kestrum/KestrumTrayWindow"
}
{
    record KestrumCheckUser ann
    record KestrumCheckUser Ann
    record KestrumCheckHost "http://127.0.0.1:$port"
    record KestrumCheckHost "https://127.0.0.1:$port"
} >"$shots/records.txt"

bob_sends_hello
wait_for 30 grep -q "SetTrayState(4)" "$log" || fail "the tray did not show the new message within 3 s"
# The two new-message frames, red then cyan, one tick apart.
shot_showing "#FF0000" "$shots/2-alert.png"
shot_showing "#00FFFF" "$shots/3-alert.png"
alerter=$(window_named "Kestrum \\(New Message\\)")
strip=$(window_named "Kestrum \\(New Message From\\)")
[ -n "$alerter" ] || fail "no alerter window"
[ -n "$strip" ] || fail "no message-from strip"
# A click in the middle of the alerter, where the X server has it (X, Y,
# WIDTH and HEIGHT stay the tray panel's).
alerter_at=$(xdotool getwindowgeometry --shell "$alerter" |
    awk -F= '{ v[$1] = $2 } END { print v["X"] + int(v["WIDTH"] / 2), v["Y"] + int(v["HEIGHT"] / 2) }')
# shellcheck disable=SC2086
xdotool mousemove $alerter_at click 1
reader=$(window_named "Message from Bob")
[ -n "$reader" ] || fail "no window \"Message from Bob\""
wait_for 30 sh -c "tail -n 50 '$log' | grep -q 'SetTrayState(2)'" || fail "the tray did not show ann online again"
wait_for 30 window_gone '^Kestrum \(New Message\)$' ||
    fail "the alerter stayed"
wait_for 30 window_gone '^Kestrum \(New Message From\)$' ||
    fail "the message-from strip stayed"
# The Messages tab's users selector offers everyone and the sender.
grep "SetMessageUsers items:" "$log" | tail -n 1 >"$shots/users.txt"
grep -q "items: All Users\(, .*\)\?, Bob\(,\|\$\)" "$shots/users.txt" || fail "MessageListFrom does not offer Bob"
shot_online "$shots/4-after-click.png"
kill "$TRAYER_PID" 2>/dev/null
end_client "$client"
