# certificate.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT MODE: run inside
# xvfb-run. MivraClient -dlog on the server's secure PORT, whose certificate
# it does not trust yet; the certificate question is answered as MODE says:
# "no" (its No button clicked), "close" (the box closed through the window
# manager), "yes" (its Yes button clicked, then ann logs in), "changed"
# (the question shot and refused with No) or "term" (the session ends with
# SIGTERM while it shows), or "push" (as "yes", then a message from bob
# reaches ann's TLS listener; then the server makes itself a new certificate
# while she stays logged in, and that question is shot and refused with No:
# SERVER_DIR SERVER_PID PLAIN_PORT DOMAIN follow the mode). Prints
# "answered: 0|1", whether the trust file exists ("trust file: yes|no"),
# "logged in" after a login, "pushed" once the push arrived and "asked
# again: 0|1" for the changed certificate. "typing" refuses with No, types
# the login into the login window and presses Tab and Return in the
# question that login asks.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
mode=$5
# The push run's client polls every 5 s (MIVRA_E2E_CHECK_SECONDS), longer
# than the server keeps an idle connection: each poll connects anew.
[ "$mode" = push ] && export MIVRA_E2E_CHECK_SECONDS=5
certificate_question
shot "$shots/1-question.png"
eval "$(xdotool getwindowgeometry --shell "$box")"
echo "question geometry ${WIDTH}x${HEIGHT}"
# The buttons stand side by side at the bottom left, pressed by their captions.
echo "question buttons: $(confirm_order)"
if [ "$mode" = term ]; then
    term_client "$client"
    echo "client status $status"
    if [ -e "$data/Kestrum/trusted_server_certificates.pem" ]; then echo "trust file: yes"; else echo "trust file: no"; fi
    stop_openbox
    exit 0
fi
case $mode in
typing)
    # No; the server check's next try is refused without a question. Then
    # ann's name, Tab, her password and Return typed into the login window:
    # the login asks once more, No focused, and Tab and Return in the box
    # answer No.
    press_confirm "$box" No
    wait_for 100 grep -q 'VerifyDone(' "$log" || fail "the question got no answer"
    wait_for 200 grep -q 'Certificate refused before' "$log" || { shot "$shots/no-retry.png"; fail "no retry refused without a question"; }
    echo "questions before the login: $(grep -c 'verify_callback_do' "$log")"
    ann_types_login
    wait_for 100 sh -c "[ \$(grep -c 'verify_callback_do' '$log') -ge 2 ]" || { shot "$shots/not-asked.png"; fail "the login did not ask"; }
    again=$(visible_window 'Accept Certificate[?]' 200)
    [ -n "$again" ] || fail "no question at the login"
    wait_for 50 grep -q 'Confirm focus' "$log"
    shot "$shots/2-asked-at-login.png"
    echo "focused at the login: $(sed -n 's/.*Confirm focus \[\(.*\)\]/\1/p' "$log" | tail -n 1)"
    key_in "$again" Tab Return
    wait_for 100 sh -c "[ \$(grep -c 'VerifyDone(' '$log') -ge 2 ]" || { shot "$shots/no-answer.png"; fail "Tab and Return gave no answer"; }
    echo "answered at the login: $(sed -n 's/.*VerifyDone(\([01]\),.*/\1/p' "$log" | sed -n 2p)"
    # The refused login ends there, without a try of its own.
    wait_for 100 grep -q 'Login Failed' "$log" || fail "the refused login did not end"
    echo "questions in all: $(grep -c 'verify_callback_do' "$log")"
    shot "$shots/3-refused.png"
    ;;
no | changed) press_confirm "$box" No ;;
yes | push) press_confirm "$box" Yes ;;
close)
    # What the window manager lets the box do as the key goes, for a close that does not come.
    ca_before=$(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS _NET_WM_STATE 2>&1 | tr '\n' ' ')
    key_in "$box" --clearmodifiers alt+F4
    ;;
esac
if ! wait_for 100 grep -q 'VerifyDone(' "$log"; then
    shot "$shots/no-answer.png"
    # Which window had the keys, and whether the same keys again answer,
    # tell a key that went elsewhere from a close the box did not take.
    na_state="active $(xdotool getactivewindow), focus $(xdotool getwindowfocus -f), box $box"
    if [ "$mode" = close ]; then
        na_state="$na_state; before the key: $ca_before"
        key_in "$box" --clearmodifiers alt+F4
        if wait_for 50 grep -q 'VerifyDone(' "$log"; then na_state="$na_state; a second Alt+F4 answered"
        else na_state="$na_state; a second Alt+F4 did not answer either"; fi
    fi
    fail "the question got no answer ($na_state)"
fi
echo "answered: $(sed -n 's/.*VerifyDone(\([01]\),.*/\1/p' "$log" | head -n 1)"
shot "$shots/2-answered.png"
if [ "$mode" = yes ] || [ "$mode" = push ]; then
    ann_types_login
    main=$(main_window 'Kestrum - Ann' 200)
    [ -n "$main" ] || fail "no window \"Kestrum - Ann\" within 20 s"
    echo "logged in"
    shot "$shots/3-logged-in.png"
fi
if [ "$mode" = push ]; then
    server_dir=$6 server_pid=$7 plain_port=$8 domain=$9
    # The login reply says whether the server takes ann's listener.
    wait_for 100 grep -q 'listen_port=' "$log" || fail "the client never listened"
    curl -s -m 10 -d "auth_user=bob&auth_pass=bobpw&cmd=u_send_message&extra_display=ann&message=pushed" \
        "http://127.0.0.1:$plain_port/kestrum" >"$shots/send.out"
    # A push arriving is logged by the listener before it is answered.
    wait_for 100 grep -q '^.*body2=' "$log" && echo "pushed"
    shot "$shots/4-pushed.png"
    # A new key and certificate at the server's reload, ann still logged in.
    cert=$server_dir/certificate_$domain.pem
    old=$(cat "$cert")
    rm -f "$server_dir/private_key_$domain.pem" "$cert"
    kill -HUP "$server_pid"
    wait_for 300 sh -c "grep -q 'END CERTIFICATE' '$cert' && [ \"\$(cat '$cert')\" != \"\$old\" ]" ||
        fail "the server made no new certificate"
    : >"$data/changed.mark"
    # The server closes idle connections soon (socket_expire); a listening
    # client stays connected, and its next request (the status poll, within
    # 5 s) makes a new connection, which meets the new certificate.
    again=$(visible_window 'Accept Certificate[?]' 300)
    [ -n "$again" ] || fail "no question for the changed certificate while logged in"
    xdotool windowactivate --sync "$again"
    shot "$shots/5-changed-question.png"
    echo "changed question buttons: $(confirm_order)"
    press_confirm "$again" No
    wait_for 100 sh -c "grep -c 'VerifyDone(' '$log' | grep -q '^2\$'" || fail "the second question got no answer"
    echo "asked again: $(sed -n 's/.*VerifyDone(\([01]\),.*/\1/p' "$log" | sed -n 2p)"
    shot "$shots/6-refused.png"
fi
if [ -e "$data/Kestrum/trusted_server_certificates.pem" ]; then echo "trust file: yes"; else echo "trust file: no"; fi
end_client "$client"
