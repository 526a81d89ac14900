# appearance_font.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in and picks the message font size 22 on the preferences
# window's "Appearance" page; "Apply" applies it to the main window at once.
# The client is then ended and started anew, and after ann's new login the
# main window has the size 22 font again, from this computer's saved
# account. The client's font checks ("changeCheck") are printed.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
widget_report
port=$4

# open_prefs: a click on the main window's Edit menu and one on its
# "Kestrum Preferences..." entry, each where the report hook finds it, then
# the Appearance page through the window's search box; $prefs is the window.
open_prefs() {
    xdotool windowactivate --sync "$main"
    hook_click item "Kestrum - Ann" Edit
    hook_click item "(menu)" "Kestrum Preferences..."
    prefs=$(visible_window "Kestrum Preferences" 200)
    [ -n "$prefs" ] || { shot "$shots/no-prefs.png"; fail "no window \"Kestrum Preferences\""; }
    activate "$prefs" || fail "the preferences window did not become the active window"
    screen_settled || fail "the preferences window was still being drawn after 5 s"
    find_preference "Use fixed width font for instant messages"
    screen_settled || fail "the found page was still being drawn after 5 s"
}

# font_checks: the client's font checks so far, one a line.
font_checks() { grep -o 'changeCheck(.*)' "$log"; }

ann_logs_in
open_prefs
shot "$shots/1-appearance.png"
# The message font's size box; 22 typed into its list.
hook_click widget "Kestrum Preferences" FontSize
screen_settled || fail "the size box's list was still being drawn after 5 s"
xdotool type --delay 50 22
xdotool key Return
settled_shot "$shots/2-chosen.png"
# "Apply" on the bottom row.
hook_click widget "Kestrum Preferences" ApplyButton
wait_for 150 grep -qF -- "{Preferences Applied}" "$log" || { shot "$shots/no-apply.png"; fail "no \"Preferences Applied\""; }
wait_for 50 sh -c "grep -q 'changeCheck(,22, was' '$log'" || { shot "$shots/no-change.png"; fail "size 22 was not applied"; }
# "Cancel" closes the window, where it now stands at size 22 (it widens to
# show the Appearance page whole).
shot "$shots/2-applied-window.png"
hook_click widget "Kestrum Preferences" CancelButton
wait_for 50 window_gone '^Kestrum Preferences$' || fail "the window stayed"
settled_shot "$shots/3-applied.png"
font_checks | sed 's/^/first run: /'
# Logged out (this computer's account block is saved), the client ended.
key_in "$main" ctrl+l
wait_for 100 grep -q "Logout Complete" "$log" || fail "the logout did not complete"
term_client "$client"
mv "$log" "$shots/dlog-first.txt"
# A new start: the saved account is offered; its password logs it in.
open_login_window
type_password "$win"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the second login did not complete"
wait_for 50 sh -c "grep -q 'changeCheck(,22, was' '$log'" || { shot "$shots/no-second-change.png"; fail "size 22 was not applied after the new login"; }
settled_shot "$shots/4-after-new-login.png"
font_checks | sed 's/^/second run: /'
end_client "$client"
