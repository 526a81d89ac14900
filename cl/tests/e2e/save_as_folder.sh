# save_as_folder.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob sends ann a message; from its reader she picks "More Options >>",
# "Save message to disk": the save box opens in her documents (her home
# folder when she has none), never in the client's data folder beside its
# keys and logs, and Return saves the message there.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

ann_logs_in_with_bob
reader_of_bobs save%20me
hook_click widget "Message from Bob" "More Options >>"
hook_click item "(menu)" "Save message to disk" "$shots/1-options.png"
box=$(visible_window "Save As" 100)
[ -n "$box" ] || { shot "$shots/no-box.png"; fail "no window \"Save As\""; }
activate "$box"
report_now
folder=$(awk -F '\t' '$1 == "widget" && $2 == "Save As" && $3 ~ /lookInCombo$/ { print $6; exit }' "$report.last")
shot "$shots/2-save-as.png"
echo "folder: [$folder] home: [$HOME]"
case $folder in
"$HOME" | "$HOME/Documents") ;;
*) fail "the save box opened in [$folder], not in ann's documents or home ($HOME)" ;;
esac
xdotool key Return
wait_for 100 test -s "$folder/message.txt" || { shot "$shots/not-saved.png"; fail "nothing saved as $folder/message.txt"; }
grep -q "save me" "$folder/message.txt" || fail "the saved file holds: $(cat "$folder/message.txt")"
end_client "$client"
