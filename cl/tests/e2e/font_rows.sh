# font_rows.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# The connection settings name the font size 22; ann logs in and her
# windows are shot at that size: the main window, the preferences window and
# its Appearance page (its top and, scrolled down, its colour scheme group,
# whole and its right part)
# and a new message window; the login window before
# (it keeps the default size until a user's choice applies).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
widget_report
port=$4

open_login_window
reported_shot "$shots/0-login.png"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
type_password "$win"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
wait_for 50 sh -c "grep -q 'changeCheck(,22, was' '$log'" || fail "size 22 was not taken"
reported_shot "$shots/1-main.png"
# Ctrl+Shift+P: the Edit menu's preferences entry (its place in the menu
# differs for an administrator).
key_in "$main" ctrl+shift+p
prefs=$(visible_window "Kestrum Preferences" 100)
[ -n "$prefs" ] || { shot "$shots/no-prefs.png"; fail "no window \"Kestrum Preferences\""; }
xdotool windowactivate --sync "$prefs"
reported_shot "$shots/2-preferences.png"
# The find box, where the report shows it at this size.
widget_place "$(xdotool getwindowname "$prefs")" PrefSearch
# shellcheck disable=SC2086
xdotool mousemove $widget_at click --repeat 3 1
xdotool key ctrl+a
xdotool type --delay 20 "Use fixed width font for instant messages"
xdotool key Return
reported_shot "$shots/3-appearance.png"
# The page's lower part, the colour scheme group, below the window's
# bottom at this size: the window made as large as the screen.
xdotool windowmove --sync "$prefs" 0 0
xdotool windowsize --sync "$prefs" 1270 1010
reported_shot "$shots/3-colour-scheme.png"
# Its right part lies under the docked main window: the window moved left.
xdotool windowmove --sync "$prefs" -480 0
reported_shot "$shots/3-colour-scheme-right.png"
# Closed through the window manager: Escape does not close the window, and
# waiting for it to go waited out its limit.
key_in "$prefs" --clearmodifiers alt+F4
wait_for 50 window_gone '^Kestrum Preferences$' || fail "the preferences window did not close on Alt+F4"
xdotool windowactivate --sync "$main"
xdotool key ctrl+n
reported_shot "$shots/4-message-window.png"
end_client "$client"
