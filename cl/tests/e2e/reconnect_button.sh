# reconnect_button.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SERVER_PID: run
# inside xvfb-run. Ann logs in, bob sends her a message, so that the main
# window's red icon shows that it waits, and the server stops: once the
# main window shows its "Reconnect to Kestrum Server" button, a report
# tells what of the window stands over it. Prints "reconnect button: RECT
# TEXT", "icon: RECT" and a line "over the button: WIDGET" for each shown
# control the report finds overlapping it.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
server=$5
widget_report
ann_logs_in
# shown NAME: a report shows the main window's control NAME.
shown() {
    report_now
    awk -F '\t' -v n="$1" '$1 == "widget" && $2 ~ /^Kestrum - Ann/ && $3 ~ ("(^|/)" n "$") { f = 1 } END { exit !f }' \
        "$report.last"
}
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=hello%20from%20bob" >"$shots/send.txt"
grep -q "message Sent to online user" "$shots/send.txt" || fail "the send was not to an online user: $(cat "$shots/send.txt")"
wait_for 100 shown MainIconPanel || fail "the main window's red icon did not show for bob's message"
kill -TERM "$server"
wait_for 300 grep -q "Adding reconnect message for" "$log" || fail "the lost connection was not noticed within 30 s"
wait_for 100 shown ReconnecIButton || fail "no button \"Reconnect to Kestrum Server\" within 10 s"
shown MainIconPanel || fail "the red icon went with the connection"
echo "reconnect button: $(awk -F '\t' '$1 == "widget" && $3 ~ /(^|\/)ReconnecIButton$/ { print $5 "\t" $6; exit }' "$report.last")"
echo "icon: $(awk -F '\t' '$1 == "widget" && $3 ~ /(^|\/)MainIconPanel$/ { print $5; exit }' "$report.last")"
awk -F '\t' '$1 == "overlap" && ($3 ~ /ReconnecIButton$/ || $4 ~ /ReconnecIButton$/) {
    print "over the button: " ($3 ~ /ReconnecIButton$/ ? $4 : $3) }' "$report.last"
shot "$shots/1-reconnect.png"
end_client "$client"
