# listening.sh PROGRAM_FOLDER DATA_HOME SHOTS SSL_PORT PLAIN_PORT: run
# inside xvfb-run. bob is put on ann's list over curl; MivraClient -dlog on
# the server's secure SSL_PORT, its certificate accepted with Yes, and ann logs
# in; the server has its clients listen for pushes. The main window's title
# is watched the whole run ("not connected" when it ever showed
# "(Not Connected)"). After two status polls bob sends ann a message and
# then logs in from the web (PLAIN_PORT): each must reach her listener
# within 2 s ("message pushed", "presence pushed"). The run lasts until the
# server has expired bob, silent since, and two more of ann's status polls
# have their answers: ann, heard from no later than him but through her
# polls (every 2 s, MIVRA_E2E_CHECK_SECONDS), must still be online then.
# It prints "polls N" at its end.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$5
export MIVRA_E2E_CHECK_SECONDS=2
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&u_friends_add=1&uid=2&hid=1&display=Bob" | grep -q "result success" || fail "bob was not added"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
certificate_question
press_confirm "$box" Yes
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || fail "no login window after the answer"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
type_password "$win"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
wait_for 100 grep -q "putting 1 friends in offline" "$log" || fail "bob did not reach the offline list"
wait_for 100 grep -q 'listen_port=' "$log" || fail "the client never listened"
logged_in=$(date +%s)
shot "$shots/1-logged-in.png"
# The title, looked at every half second until the run ends.
: >"$shots/watching"
(
    while [ -e "$shots/watching" ]; do
        if find_windows --name 'Not Connected' 2>/dev/null | grep -q .; then
            echo "not connected at $(($(date +%s) - logged_in)) s" >>"$shots/lost.txt"
            screen shot "$shots/lost.png" 2>/dev/null
        fi
        # A watch over the run's span of the clock, not a wait: no state ends it.
        sleep 0.5
    done
) &
watcher=$!
polls() { grep -c 'CONS MANAGER:GroupSubReload2()' "$log"; }
# answered: the count of status polls that have had their answers, each
# known by the next poll's scheduling that follows it.
answered() {
    awk '/CONS MANAGER:GroupSubReload2\(\)/ { asked = 1 }
         asked && /CONS MANAGER:GroupSubReloadSoon\(\)/ { asked = 0; answered++ }
         END { print answered + 0 }' "$log"
}
# polls_answered N: N status polls have had their answers.
polls_answered() { [ "$(answered)" -ge "$1" ]; }
# Two polls and the second's answer: the first one dropped the connection before.
wait_for 300 polls_answered 2 || fail "fewer than two status polls answered within 30 s"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
wait_for 20 grep -q "putting 1 friends in online" "$log" && echo "presence pushed"
shot "$shots/2-bob-online.png"
pushes=$(count_in_log 'body2=')
post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=over%20the%20wire%20from%20bob" >"$shots/send.txt"
grep -q "message Sent to online user" "$shots/send.txt" || fail "the send was not to an online user: $(cat "$shots/send.txt")"
wait_for_more 20 'body2=' "$pushes" && echo "message pushed"
shot "$shots/3-message.png"
# The run's whole length: a connection the polls dropped, or a user they did
# not keep, shows only once the server's expiry has passed, as bob's does.
state() { curl -s -m 5 "http://127.0.0.1:$port/?cmd=get_state&user=$1"; }
wait_for 400 sh -c "curl -s -m 5 'http://127.0.0.1:$port/?cmd=get_state&user=bob' | grep -q '^1 Offline'" ||
    fail "the server did not expire bob within 40 s: $(state bob)"
echo "bob expired"
# Two more answers: ann's own expiry, were her polls not heard, would come
# within the server's next check, a second after bob's.
wait_for 100 polls_answered $(($(answered) + 2)) || fail "no two status polls answered within 10 s after bob's expiry"
state ann | grep -q '^1 Online' || fail "the server no longer has ann online: $(state ann)"
rm -f "$shots/watching"
wait "$watcher"
shot "$shots/4-end.png"
if [ -s "$shots/lost.txt" ]; then echo "not connected"; cat "$shots/lost.txt"; fi
echo "polls $(polls)"
end_client "$client"
