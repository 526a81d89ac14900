# friend_hot_key.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob is on ann's list with the hot key Ctrl+Alt+B (49218); ann logs in and
# his row ends with the key's text; the key pressed with the focus away from
# the client and Num Lock on opens a message window to Bob. Then the main window, set to
# 700 x 500, comes back at that size after Ctrl+L and a new login, and
# Users.dat is left alone while nothing changes ("geometry: ", "Users.dat ").
# The client saves its window preferences every second, not every 10 s
# (MIVRA_E2E_SAVE_SECONDS).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
export MIVRA_E2E_SAVE_SECONDS=1
# Keys go once the client's focus is in their window (the report hook).
widget_report
ann_logs_in_with_bob "cmd=cmd_set_friend&hid=1&uid=2&display=Bob&new_display=Bob&email=bob&new_email=bob&hot_key=49218"
wait_for 100 grep -q "RegisterHotKey(0,49218)=" "$log" || fail "the friend's hot key was not registered"
grep -o "RegisterHotKey(0,49218)=[0-9]*" "$log" | head -n 1 | sed 's/^/grab: /'
# ann_logs_in_with_bob brought the Friends tab to the front.
shot "$shots/1-hot-key.png"
xdotool windowactivate --sync "$main"
# A maximized window takes no size: a double click on its title bar (the
# window manager's own binding), at the top of the screen, gives it back its
# normal state first.
maximized() { xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED; }
if maximized; then
    xdotool mousemove 200 8 click --repeat 2 --delay 80 1
    wait_for 30 sh -c "! xprop -id $main _NET_WM_STATE | grep -q MAXIMIZED" || fail "the main window stays maximized"
fi
xdotool windowsize --sync "$main" 700 500
geometry() { xdotool getwindowgeometry "$main" | awk '/Geometry:/ { print $2 }'; }
wait_for 30 sh -c "xdotool getwindowgeometry $main | grep -q 'Geometry: 700x500'" || fail "the main window is $(geometry)"
echo "geometry set: $(geometry)"
# Ctrl+L once the window has the keyboard.
log_out_by_keys "$main"
login_win=$win
echo "logged out with Ctrl+L"
wait_for 50 grep -q "Logout Complete" "$log" || fail "the logout did not complete"
saves_before=$(grep -c "prefs ha" "$log")
unchanged_before=$(grep -c "prefs haven't changed" "$log")
type_password "$login_win"
wait_for 30 sh -c "xdotool getwindowgeometry $main | grep -q 'Geometry: 700x500'"
echo "geometry after login: $(geometry)"
shot "$shots/3-size-kept.png"
# The login centres the main window on the login window: the first save
# after it stores that place; from then on nothing changes.
wait_for 150 sh -c "[ \$(grep -c 'prefs ha' '$log') -gt $saves_before ]" || fail "no save of the preferences after the login"
# Under load the centring can come after that save, and the next one stores
# the place again: the file is watched from a save that found nothing new.
wait_for 250 sh -c "[ \$(grep -c \"prefs haven't changed\" '$log') -gt $unchanged_before ]" ||
    fail "no save after the login found the preferences unchanged"
users=$data/Kestrum/Users.dat
[ -f "$users" ] || fail "no $users"
before=$(stat -c %y "$users")
changed() { [ "$(stat -c %y "$users")" != "$before" ]; }
# Three more saves, each finding nothing new, leave the file as it was.
unchanged_now=$(grep -c "prefs haven't changed" "$log")
wait_for 100 sh -c "[ \$(grep -c \"prefs haven't changed\" '$log') -ge $((unchanged_now + 3)) ]" ||
    fail "no three saves after the login found the preferences unchanged"
if changed; then echo "Users.dat changed: $before -> $(stat -c %y "$users")"; else echo "Users.dat kept over 3 saves"; fi
# Away from the client: openbox gives a focus set on the root window back to
# the last window at once, so the main window is minimized, and the focus
# goes to the window manager's own (what it holds when nothing has it).
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
xdotool windowminimize --sync "$main"
off_client() { [ "$(xdotool getwindowfocus getwindowpid 2>/dev/null)" != "$client" ]; }
wait_for 30 off_client || fail "the focus stayed in the client"
echo "focus: $(xdotool getwindowfocus) (client $client, main window $main)"
# With Num Lock on: the grab covers the lock states too.
xdotool key Num_Lock
xdotool key ctrl+alt+b
to=$(visible_window 'Message To Bob' 30)
[ -n "$to" ] || fail "no window \"Message To Bob\" within 3 s of Ctrl+Alt+B"
echo "message window: $to"
shot "$shots/2-message-window.png"
end_client "$client"
