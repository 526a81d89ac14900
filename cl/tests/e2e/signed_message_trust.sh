# signed_message_trust.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. bob registers a certificate made by openssl and sends ann a
# message signed by openssl; ann opens it: the client fetches bob's
# certificate, asks about it with its fingerprint, and after "Yes" the
# headers say the signature is bob's, named and kept as the server names
# him (bob-localhost).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
keys=$shots/keys
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=bob-localhost -days 30 \
    -keyout "$keys/bob.key" -out "$keys/bob.crt" 2>/dev/null || fail "openssl made no certificate"
openssl x509 -in "$keys/bob.crt" -noout -fingerprint -sha256 | sed 's/^[^=]*=//' >"$keys/fingerprint.txt"
ann_logs_in_with_bob
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
curl -s -m 10 --http0.9 -d "v1=2.6b&tok=$bob&cmd=set_my_certificate" --data-urlencode "cert@$keys/bob.crt" \
    "http://127.0.0.1:$port/" >"$shots/set-cert.txt"
grep -q "result success" "$shots/set-cert.txt" || fail "bob's certificate was not registered: $(cat "$shots/set-cert.txt")"
printf 'hello alice' >"$keys/body.txt"
openssl smime -sign -binary -outform PEM -signer "$keys/bob.crt" -inkey "$keys/bob.key" \
    -in "$keys/body.txt" -out "$keys/body.sig" || fail "openssl did not sign"
curl -s -m 10 --http0.9 -d "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=hello%20alice" \
    --data-urlencode "signature@$keys/body.sig" "http://127.0.0.1:$port/" >"$shots/send.txt"
grep -q "message Sent to online user" "$shots/send.txt" || fail "the send was not to an online user: $(cat "$shots/send.txt")"
wait_for 50 grep -q "message_list draw, index=0 (1)" "$log" || fail "no row within 5 s"
click_list_row "$main" message_list 0
confirm=$(visible_window 'Kestrum Confirm' 100)
[ -n "$confirm" ] || fail "no question about bob's certificate within 10 s"
shot "$shots/question.png"
xdotool windowactivate --sync "$confirm"
press_confirm "$confirm" Yes
wait_for 50 grep -q "post show modal" "$log" || fail "the question was not answered"
wait_for 50 test -s "$data/Kestrum/users/127.0.0.1_$port-ann/certificates/bob-localhost.txt" ||
    { shot "$shots/after-answer.png"; ls -la "$data/Kestrum/users/127.0.0.1_$port-ann/certificates" >&2;
      fail "bob's certificate was not kept within 5 s"; }
cp "$data/Kestrum/users/127.0.0.1_$port-ann/certificates/bob-localhost.txt" "$shots/kept.crt"
wait_for 50 grep -q "ret=Signed with recognized digital signature for bob-localhost" "$log" || fail "the signature was not recognized"
shot "$shots/signed.png"
end_client "$client"
