# lost_connection.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SERVER_PID: run
# inside xvfb-run. Ann logs in; the server is stopped; the client's lost
# listen schedules a reconnect of the main host ("Adding reconnect message
# for", "reconnect interval=") and the reconnect runs ("Reconnecting to hid=").
# The client polls every second (MIVRA_E2E_CHECK_SECONDS), so its reconnect
# waits the least, 5 s, not 5 s and a random part of the real minute.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
server=$5
export MIVRA_E2E_CHECK_SECONDS=1
ann_logs_in
kill -TERM "$server"
wait_for 300 grep -q "Adding reconnect message for" "$log" || fail "the lost connection was not noticed within 30 s"
wait_for 10 grep -q "reconnect interval=" "$log" || fail "no reconnect was scheduled"
shot "$shots/1-lost.png"
interval=$(sed -n 's/.*reconnect interval=\([0-9]*\).*/\1/p' "$log" | head -n 1)
echo "reconnect interval: $interval"
wait_for $(( (interval + 5) * 10 )) grep -q "Reconnecting to hid=" "$log" || fail "the reconnect did not run"
echo "reconnected after the interval"
end_client "$client"
