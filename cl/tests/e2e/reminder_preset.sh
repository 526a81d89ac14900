# reminder_preset.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Bob sends ann a message; in its reader she picks "Remind >>",
# "Custom Time" and types "3 days" into the box's preset: the typing
# replaces the preset, and the reminder is asked of the server for 3 days.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

ann_logs_in_with_bob
reader_of_bobs remind%20me
hook_click widget "Message from Bob" "Remind >>"
hook_click item "(menu)" "Custom Time" "$shots/1-remind-menu.png"
box=$(visible_window "Reminder Time" 100)
[ -n "$box" ] || { shot "$shots/no-box.png"; fail "no window \"Reminder Time\""; }
activate "$box"
shot "$shots/2-box.png"
xdotool type --delay 20 "3 days"
xdotool key Return
wait_for 100 grep -q "DoReminderCustomCallback(" "$log" || fail "the box gave no answer"
taken=$(sed -n 's/.*DoReminderCustomCallback(\(.*\))$/\1/p' "$log" | tail -n 1)
echo "taken: [$taken]"
[ "$taken" = "3 days" ] || { shot "$shots/wrong.png"; fail "the box gave [$taken], not [3 days]"; }
wait_for 100 grep -qF "{Requesting reminder message}" "$log" || fail "no reminder was asked for"
grep -q "Invalid reminder time" "$log" && fail "the client said \"Invalid reminder time\""
shot "$shots/3-asked.png"
end_client "$client"
