# idle_reaches_server.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann logs in and leaves the mouse and keyboard alone, on a client
# that counts her idle after 3 s (MIVRA_E2E_IDLE_SECONDS; a unit test keeps the
# real minutes): the client finds her idle and the server has her as idle; a
# mouse move brings her back online within 3 s.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
state() { curl -s -m 5 "http://127.0.0.1:$port/?cmd=get_state&user=ann"; }
export MIVRA_E2E_IDLE_SECONDS=3
ann_logs_in
state | grep -q "^1 Online" || fail "ann is not online after the login: $(state)"
wait_for 150 grep -q "NOW IDLE" "$log" || fail "no NOW IDLE within 15 s"
wait_for 30 sh -c "curl -s -m 5 'http://127.0.0.1:$port/?cmd=get_state&user=ann' | grep -q '^1 Idle'" ||
    fail "the server does not have ann idle: $(state)"
echo "idle: $(state | head -n 1)"
shot "$shots/1-idle.png"
xdotool mousemove_relative 10 10
wait_for 30 grep -q "NOW ACTIVE" "$log" || fail "no NOW ACTIVE within 3 s of the mouse move"
wait_for 30 sh -c "curl -s -m 5 'http://127.0.0.1:$port/?cmd=get_state&user=ann' | grep -q '^1 Online'" ||
    fail "the server does not have ann online again: $(state)"
echo "active: $(state | head -n 1)"
shot "$shots/2-active.png"
end_client "$client"
