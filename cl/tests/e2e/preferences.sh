# preferences.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in and opens "Kestrum Preferences" from the main window; out of
# range values typed into three fields are held to their bounds by "Apply",
# which leaves Kestrum.ini as it was and stores the values on the server;
# "Restore Defaults", answered "&Yes", brings the server's defaults back.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys and clicks go once the client's focus is in their window (the report hook).
widget_report

ini=$data/Kestrum/Kestrum.ini
idle_line() { post "r_login=1&user=ann&pass=annpw&v1=1.6c" | grep -a '^p_idle_time' | tr -d '\r'; }

# status_shows TEXT: the window's status bar was given the text (the log has every change).
status_shows() { wait_for 150 grep -qF -- "{$1}" "$log"; }

# set_field FIND FIELD VALUE: find_preference FIND, then VALUE replaces the
# text of the field FIELD of the window, where the report shows it.
set_field() {
    find_preference "$1"
    widget_place "Kestrum Preferences" "$2"
    # shellcheck disable=SC2086
    xdotool mousemove $widget_at click --repeat 3 1
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
}

# open_prefs: Edit > "Kestrum Preferences..." from the main window; $prefs
# is the window, $height its height.
open_prefs() {
    # Edit > "Kestrum Preferences...": ann, the server's first user, is its
    # administrator, so two entries follow it.
    open_preferences "$shots/0-edit-menu.png" 3
    xdotool windowactivate --sync "$prefs"
    eval "$(xdotool getwindowgeometry --shell "$prefs")"
    height=$HEIGHT
}

ann_logs_in
cp "$ini" "$shots/Kestrum.ini.before"
open_prefs
shot "$shots/1-prefs.png"

# IdleTime, BaseSize and MaxMessagesDownload, each past its upper bound.
set_field "Other Users See You As Idle" IdleTime 5000
set_field "Show additional flashing icon positioned" BaseSize 9
set_field "Maximum number of messages to download" MaxMessagesDownload 12345
click_widget "$prefs" ApplyButton
status_shows "Preferences Applied" || { shot "$shots/no-apply.png"; fail "no \"Preferences Applied\""; }
settled_shot "$shots/2-applied.png"
# The other two fields as the apply left them.
find_preference "Other Users See You As Idle"
shot "$shots/2b-idle.png"
find_preference "Show additional flashing icon positioned"
shot "$shots/2c-visual.png"
cmp -s "$ini" "$shots/Kestrum.ini.before" || fail "Kestrum.ini changed on an apply without connection changes"
# The server keeps one session per user: ann logs out before her values
# are asked for over curl, and in again after.
key_in "$main" ctrl+l
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || fail "no login window within 10 s of the logout"
line=$(idle_line)
echo "$line"
[ "$line" = "p_idle_time 999" ] || fail "the server holds [$line]"
type_password "$win"
wait_for 100 sh -c '[ "$(grep -c "Login Complete Finished" "$0")" -ge 2 ]' "$log" || fail "the second login did not complete"
open_prefs

click_widget "$prefs" RestoreDefaultsButton
# The shared question box; "&Yes" is its second button.
confirm=$(visible_window "Kestrum Confirm" 50)
[ -n "$confirm" ] || { shot "$shots/no-question.png"; fail "no question before restoring"; }
shot "$shots/3-question.png"
xdotool key alt+y
status_shows "Restoring defaults" || { shot "$shots/no-restore.png"; fail "no \"Restoring defaults\""; }
wait_for 100 grep -q "Restoring local defaults" "$log" || fail "the defaults were not taken"
screen_settled || fail "the preferences window was still being drawn after 5 s"
find_preference "Other Users See You As Idle"
shot "$shots/4-restored.png"
line=$(idle_line)
echo "$line"
[ "$line" = "p_idle_time 2" ] || fail "after restoring the server holds [$line]"
end_client "$client"
