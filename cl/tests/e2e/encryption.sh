# encryption.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run
# against a server whose encryption level is 3. Bob's key and certificate
# are made by openssl and registered over curl. Alice's first login makes her
# key and certificate and tells her where the key is; the server then holds
# her certificate and knows its checksum. Alice sends bob an encrypted
# message that openssl decrypts with bob's key; bob sends her one encrypted
# and signed by openssl, which her reader shows decrypted and recognised
# after she trusts bob's certificate. The files the test checks go to SHOTS.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
cdata=$data/Kestrum
user_dir=$cdata/users/127.0.0.1_$port-alice
key=$user_dir/private_key.txt
cert=$user_dir/certificate.txt
has() { grep -qF -- "$1" "$log"; }
visible() { find_windows --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
shown() { [ "$(visible "$1")" -ge 1 ]; }
# A later step that fails is noted and the run goes on where it can.
problem() { echo "$*" >>"$shots/problems.txt"; echo "e2e: $*" >&2; }
url="http://127.0.0.1:$port/"
log=$cdata/dlog.txt
trap 'cp "$log" "$shots/dlog.txt" 2>/dev/null' EXIT

# Bob's key and certificate, registered in his name.
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=bob-localhost -days 30 \
    -keyout "$shots/bob.key" -out "$shots/bob.crt" 2>"$shots/openssl-req.err" || fail "openssl req failed"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login over curl gave no token"
curl -s -m 10 --http0.9 -d "v1=2.6b&tok=$bob&cmd=set_my_certificate" --data-urlencode "cert@$shots/bob.crt" "$url" \
    >"$shots/bob-set-cert.txt"
grep -q "result success" "$shots/bob-set-cert.txt" || fail "bob's certificate was not taken: $(cat "$shots/bob-set-cert.txt")"

# Bob on alice's list; her messages open in a reader as they arrive.
alice=$(login alice alicepw)
[ -n "$alice" ] || fail "alice's login over curl gave no token"
bob_uid=3  # after ann and alice
post "v1=2.6b&tok=$alice&u_friends_add=1&uid=$bob_uid&hid=1&display=bob" | grep -q "result success" ||
    fail "bob was not added to alice's list"
post "v1=2.6b&tok=$alice&cmd=cmd_set_prefs&c_i_1=1&c_name_1=popup_windows&c_value_1=true" >/dev/null
post "v1=2.6b&tok=$alice&cmd=cmd_logout" >/dev/null

# 1. Alice's first login: key, certificate and the set-up notice.
export XDG_RUNTIME_DIR=$data/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
XDG_DATA_HOME=$data "$program/MivraClient" -dlog -user alice >"$shots/client.out" 2>"$shots/client.err" &
client=$!
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"
wait_for 100 awk '/Fetching server information/ { asked = 1 } asked && /CheckLanguageList\(/ { done = 1 }
                  END { exit !done }' "$log" || fail "the server check got no answer"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 alice
xdotool key Tab
xdotool mousemove --window "$win" 280 55 click --repeat 3 1
xdotool key ctrl+a
xdotool type --delay 20 alicepw
xdotool key Return
wait_for 150 has "Login Complete Finished" || fail "alice's login did not complete"
main=$(main_window 'Kestrum - [Aa]lice' 100)
[ -n "$main" ] || fail "no main window for alice"
setup="Kestrum Encryption Setup"
wait_for 100 shown "$setup" || fail "no window \"$setup\" within 10 s"
shot "$shots/setup.png"
# The notice's text, logged on several lines, ends with the key file's path.
grep -F "private_key.txt] [View encryption preferences] [OK]" "$log" >"$shots/setup-notice.txt"
echo "$key" >"$shots/key-path.txt"
stat -c %a "$key" >"$shots/key-mode.txt"
stat -c %a "$user_dir" >"$shots/folder-mode.txt"
openssl x509 -in "$cert" -noout -subject >"$shots/subject.txt" 2>&1
cp "$cert" "$shots/alice.crt"
box=$(find_windows --onlyvisible --name "^$setup\$" | head -n 1)
xdotool windowactivate --sync "$box" key Escape
# The registration reached the server: bob fetches it, and alice's checksum matches.
wait_for 50 has "sending cert to server" || fail "the certificate was not sent"
bob=$(login bob bobpw)
# The server's answer tells the registration has been stored.
cert_served() {
    post "v1=2.6b&tok=$bob&cmd=get_certificate&uname=alice-localhost" >"$shots/get-certificate.txt"
    grep -qE '^cert( |\r?$)' "$shots/get-certificate.txt"
}
wait_for 100 cert_served || fail "the server gives no certificate of alice: $(head -c 300 "$shots/get-certificate.txt")"
"$program/mivra-probe" certsum "$cert" >"$shots/certsum.txt"

# answer_yes SHOT X: the certificate question in the shared box ("Kestrum
# Confirm") answered "Yes", its second button at the box's bottom left, X
# pixels in (beside "Cancel" when sending, beside "No" for a signature);
# false when none came within 10 s.
answer_yes() {
    confirm=$(visible_window 'Kestrum Confirm' 100)
    [ -n "$confirm" ] || return 1
    shot "$1"
    eval "$(xdotool getwindowgeometry --shell "$confirm")"
    xdotool windowactivate --sync "$confirm" mousemove --window "$confirm" "$2" $((HEIGHT - 14)) click 1
    wait_for 50 window_gone '^Kestrum Confirm$'
}

# 2. Alice sends bob an encrypted message from her message window: bob's
# certificate is fetched and, the first one of his, asked about.
XDG_DATA_HOME=$data timeout 120 "$program/mivra-probe" ipc send bob 'secret text' >"$shots/send.out" 2>"$shots/send.err" &
ipc_pid=$!
msgwin=$(window_named "Message To bob")
if [ -z "$msgwin" ]; then
    problem "no window \"Message To bob\""
else
    xdotool windowactivate --sync "$msgwin"
    xdotool key ctrl+e
    wait_for 30 grep -qF "Status Text 0 {Message encryption on}" "$log" || problem "ctrl+e did not turn encryption on"
    shot "$shots/encrypt-on.png"
    # Alt+S presses Send; a Return would also reach the question that comes up
    # while the key is still down, and answer it.
    xdotool windowactivate --sync "$msgwin" key alt+s
    answer_yes "$shots/trust.png" 82 || problem "no question about bob's certificate"
    wait_for 100 grep -qiF "Status Text 0 {Message sent" "$log" || problem "the status bar did not read \"Message Sent\""
fi
wait_end "$ipc_pid" 300 "the outside program heard no end of the send within 30 s"
post "v1=2.6b&tok=$bob&cmd=cmd_all_messages&mid_from=1" >"$shots/bob-messages.txt"

# 3. Bob sends alice a message encrypted for her certificate and signed with
# his key over the envelope; her reader opens it.
printf 'hello alice' >"$shots/hello.txt"
openssl smime -encrypt -aes256 -binary -outform PEM -in "$shots/hello.txt" -out "$shots/hello.p7" "$cert" ||
    fail "openssl could not encrypt for alice"
openssl smime -sign -binary -outform PEM -in "$shots/hello.p7" -signer "$shots/bob.crt" -inkey "$shots/bob.key" \
    -out "$shots/hello.sig" || fail "openssl could not sign"
curl -s -m 10 --http0.9 -d "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=alice&is_encrypted=1" \
    --data-urlencode "message@$shots/hello.p7" --data-urlencode "signature@$shots/hello.sig" "$url" \
    >"$shots/bob-send.txt"
grep -q "Sent to" "$shots/bob-send.txt" || problem "bob's send was refused: $(cat "$shots/bob-send.txt")"
reader="Message from bob"
wait_for 100 shown "$reader" || problem "no window \"$reader\""
# A certificate question still open (bob's certificate not yet kept) is answered too.
if shown "Kestrum Confirm"; then answer_yes "$shots/trust-2.png" 55; fi
recognised="Signed with recognized digital signature for bob"
wait_for 100 has "$recognised" || problem "the reader does not say \"$recognised\""
settled_shot "$shots/signed.png"
# The certificates kept, each under the user's name as the server names them.
ls "$user_dir/certificates" >"$shots/certificates.txt" 2>&1
term_client "$client"
# A login over curl with her checksum (it would end the client's session):
# the server holds the same certificate.
post "r_login=1&user=alice&pass=alicepw&v1=2.6b&cert_csum=$(cat "$shots/certsum.txt")" >"$shots/alice-login-csum.txt"
stop_openbox
exit "$status"
