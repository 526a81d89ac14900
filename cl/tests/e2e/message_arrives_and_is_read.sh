# message_arrives_and_is_read.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run
# inside xvfb-run. Ann logs in with the Messages tab in front; bob sends her a
# message over curl; she clicks its row; she logs out, the server is asked
# for her messages over curl, and she logs in again.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
cache=$data/Kestrum/users/127.0.0.1_$port-ann
ann_logs_in_with_bob
bob_sends_hello
wait_for 50 grep -q "message_list draw, index=0 (1)" "$log" || fail "no row within 5 s"
wait_for 50 test -s "$cache/messages.dat" || fail "no messages.dat within 5 s"
shot "$shots/1-arrived.png"
cp "$cache/messages.dat" "$shots/arrived-messages.dat"

draws=$(grep -c "message_list draw, index=0 (1)" "$log")
click_list_row "$main" message_list 0
wait_for 50 grep -q "^1 0 1 0 0 0 " "$cache/messages.changed" || fail "no read mark in messages.changed within 5 s"
wait_for 50 grep -q "cmd_msg_set_read" "$log" || fail "the read mark did not go to the server within 5 s"
wait_for 50 sh -c "[ \$(grep -c 'message_list draw, index=0 (1)' '$log') -gt $draws ]" || fail "the row was not drawn again"
shot "$shots/2-read.png"
cp "$cache/messages.changed" "$shots/read-messages.changed"

ann_logs_out_and_lists "$shots/all-messages.txt"

completes=$(grep -c "Login Complete Finished" "$log")
draws=$(grep -c "message_list draw, index=0 (1)" "$log")
type_password "$win"
wait_for 100 sh -c "[ \$(grep -c 'Login Complete Finished' '$log') -gt $completes ]" || fail "the second login did not complete"
# The cached row is drawn after the login completes: the shot waits for it.
wait_for 50 sh -c "[ \$(grep -c 'message_list draw, index=0 (1)' '$log') -gt $draws ]" ||
    fail "the cached row was not drawn within 5 s of the second login"
shot "$shots/3-again.png"
cp "$cache/messages.dat" "$shots/again-messages.dat"
end_client "$client"
