# group_editors_prefs.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Alice logs in; Edit > Preferences opens the preferences window
# on "User Details", its page tree at the left.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys and clicks go once the client's focus is in their window (the report hook).
widget_report

user_logs_in alice alicepw "Kestrum - Alice"
open_preferences "$shots/edit-menu.png"
wait_for 50 grep -q "Preferences window at page" "$log" || fail "the preferences window was not opened"
settled_shot "$shots/prefs.png"
grep -c "Focussing page index -1" "$log" >"$shots/default-page.txt"
end_client "$client"
