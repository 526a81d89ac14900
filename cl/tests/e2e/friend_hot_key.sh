# friend_hot_key.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob is on ann's list with the hot key Ctrl+Alt+B (49218); ann logs in and
# his row ends with the key's text; the key pressed with the focus on the
# root window opens a message window to Bob.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&u_friends_add=1&uid=2&hid=1&display=Bob" | grep -q "result success" || fail "bob was not added"
post "v1=2.6b&tok=$tok&cmd=cmd_set_friend&hid=1&uid=2&display=Bob&new_display=Bob&email=bob&new_email=bob&hot_key=49218" \
    >"$shots/set_friend.out"
post "r_login=1&user=ann&pass=annpw&v1=2.6b" | grep "^f " | sed 's/^/friend line: /'
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
open_login_window
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
type_password "$win"
wait_for 100 grep -q "RegisterHotKey(0,49218)=" "$log" || fail "the friend's hot key was not registered"
grep -o "RegisterHotKey(0,49218)=[0-9]*" "$log" | head -n 1 | sed 's/^/grab: /'
wait_for 50 grep -q "putting 1 friends in offline" "$log" || fail "bob did not reach the offline list"
shot "$shots/1-hot-key.png"
# Away from the client: openbox gives a focus set on the root window back to
# the last window at once, so the main window is minimized, and the focus
# goes to the window manager's own (what it holds when nothing has it).
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
xdotool windowminimize --sync "$main"
off_client() { [ "$(xdotool getwindowfocus getwindowpid 2>/dev/null)" != "$client" ]; }
wait_for 30 off_client || fail "the focus stayed in the client"
echo "focus: $(xdotool getwindowfocus) (client $client, main window $main)"
xdotool key ctrl+alt+b
to=$(timeout 3 xdotool search --sync --onlyvisible --name '^Message To Bob$' | head -n 1)
[ -n "$to" ] || fail "no window \"Message To Bob\" within 3 s of Ctrl+Alt+B"
echo "message window: $to"
shot "$shots/2-message-window.png"
end_client "$client"
