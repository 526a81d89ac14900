# preferences.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in and opens "Kestrum Preferences" from the main window; out of
# range values typed into three fields are held to their bounds by "Apply",
# which leaves Kestrum.ini as it was and stores the values on the server;
# "Restore Defaults", answered "&Yes", brings the server's defaults back.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

ini=$data/Kestrum/Kestrum.ini
idle_line() { post "r_login=1&user=ann&pass=annpw&v1=1.6c" | grep -a '^p_idle_time' | tr -d '\r'; }

# status_shows TEXT: the window's status bar was given the text (the log has every change).
status_shows() { wait_for 150 grep -qF -- "{$1}" "$log"; }

# set_field FIND TABS VALUE: the page holding the text FIND comes forward
# through "Find Preference"; TABS presses of Tab from the find box reach the
# field, whose text VALUE replaces.
set_field() {
    xdotool mousemove --window "$prefs" 70 $((height - 59)) click --repeat 3 1
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 0.3
    xdotool key --repeat "$2" --delay 50 Tab
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
}

# click_button X: a click X pixels in on the bottom row of buttons.
click_button() {
    xdotool mousemove --window "$prefs" "$1" $((height - 19 - 16)) click 1
}

ann_logs_in
cp "$ini" "$shots/Kestrum.ini.before"
xdotool windowactivate --sync "$main"
# Edit > "Kestrum Preferences...": ann, the server's first user, is its
# administrator, so two entries follow it.
xdotool key --window "$main" alt+e
sleep 0.5
shot "$shots/0-edit-menu.png"
xdotool key Up Up Up Return
prefs=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrum Preferences$' | head -n 1)
[ -n "$prefs" ] || { shot "$shots/no-prefs.png"; fail "no window \"Kestrum Preferences\""; }
xdotool windowactivate --sync "$prefs"
eval "$(xdotool getwindowgeometry --shell "$prefs")"
height=$HEIGHT
sleep 0.5
shot "$shots/1-prefs.png"

# The three fields come with their pages; a client without them skips the typing.
fields=no
grep -q -a MaxMessagesDownload "$program/MivraClient" && grep -q -a BaseSize "$program/MivraClient" && fields=yes
echo "fields: $fields"
if [ "$fields" = yes ]; then
    set_field "Other Users See You As Idle" 4 5000
    set_field "Show additional flashing icon positioned" 7 9
    set_field "Maximum number of messages to download" 3 12345
fi
click_button 240
status_shows "Preferences Applied" || { shot "$shots/no-apply.png"; fail "no \"Preferences Applied\""; }
sleep 0.5
shot "$shots/2-applied.png"
cmp -s "$ini" "$shots/Kestrum.ini.before" || fail "Kestrum.ini changed on an apply without connection changes"
if [ "$fields" = yes ]; then
    line=$(idle_line)
    echo "$line"
    [ "$line" = "p_idle_time 999" ] || fail "the server holds [$line]"
fi

click_button 440
# The shared question box; "&Yes" is its second button.
confirm=$(visible_window "Kestrum Confirm" 50)
[ -n "$confirm" ] || { shot "$shots/no-question.png"; fail "no question before restoring"; }
shot "$shots/3-question.png"
xdotool key alt+y
status_shows "Restoring defaults" || { shot "$shots/no-restore.png"; fail "no \"Restoring defaults\""; }
wait_for 100 grep -q "Restoring local defaults" "$log" || fail "the defaults were not taken"
sleep 0.5
shot "$shots/4-restored.png"
line=$(idle_line)
echo "$line"
[ "$line" = "p_idle_time 2" ] || fail "after restoring the server holds [$line]"
end_client "$client"
