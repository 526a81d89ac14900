# text_in_every_script.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Bob sends ann five messages from the web form, one text in each
# of five scripts as its subject and its text; ann's Messages tab lists them
# (list.png); each opens in a reader, whose text she copies as a person
# would (SHOTS/reader-N.txt, the window's own title in reader-N.title,
# reader-N.png). From the last reader she answers: the reply quotes the
# message, she types a line in every script below it and sends it with
# ctrl+Return; bob's messages page, as his browser gets it, goes to
# SHOTS/bob-page.html.
set -u
. "$(dirname "$0")/session.sh"
# Chinese and emoji need fonts beside DejaVu, in the client and in the
# window manager's title bars.
export FONTCONFIG_FILE="$(cd "$(dirname "$0")/../fonts" && pwd)/scripts.conf"
begin_session "$1" "$2" "$3"
port=$4

texts="Grüße aus Köln
Привет мир
你好世界
🙂 emoji
café"

ann_logs_in_with_bob
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"

# The web form: multipart, UTF-8 as the page declares, no desktop client marks.
echo "$texts" | while IFS= read -r t; do
    curl -s -m 10 -F auth_user=bob -F auth_pass=bobpw -F cmd=u_send_message -F extra_display=ann \
        -F "subject=$t" -F "message=$t" "http://127.0.0.1:$port/" >"$shots/web-send.html"
    grep -q "Sent to" "$shots/web-send.html" || fail "the web send was refused: $(cat "$shots/web-send.html")"
done || exit 1
wait_for 100 grep -q "message_list draw, index=4 " "$log" || fail "no fifth row within 10 s"
shot "$shots/list.png"

# Each row opens a reader (open_row); its text is
# selected and copied as a person would, and read from the clipboard while
# the reader still holds it.
for row in 0 1 2 3 4; do
    opened=$(grep -c "creating TMivraMessageForm" "$log")
    open_row "$row"
    wait_for 50 sh -c "[ \$(grep -c 'creating TMivraMessageForm' '$log') -gt $opened ]" || fail "row $row opened no reader"
    reader=$(window_named "Message from Bob")
    [ -n "$reader" ] || fail "no window \"Message from Bob\" for row $row"
    xdotool getwindowname "$reader" >"$shots/reader-$row.title"
    eval "$(xdotool getwindowgeometry --shell "$reader")"
    xdotool windowactivate --sync "$reader"
    # The text fills the middle of the reader.
    xdotool mousemove --window "$reader" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
    printf '' | xclip -selection clipboard
    xdotool key ctrl+a ctrl+c
    wait_for 50 sh -c "xclip -o -selection clipboard | grep -q ." || fail "nothing copied from reader $row"
    xclip -o -selection clipboard >"$shots/reader-$row.txt"
    shot "$shots/reader-$row.png"
    [ "$row" -eq 4 ] && break
    xdotool key Escape
    wait_for 50 window_gone '^Message from Bob$' ||
        fail "reader $row did not close"
done

# The answer from the last reader quotes it; a line in every script goes below.
xdotool windowactivate --sync "$reader"
xdotool key alt+r
answer=$(window_named "Message To Bob")
[ -n "$answer" ] || fail "Reply opened no window \"Message To Bob\""
xdotool windowactivate --sync "$answer"
xdotool key ctrl+End Return
line="Antwort: Grüße, Привет, 你好 🙂 café"
hold_keys "$line"
xdotool type --delay 30 "$line"
printf '' | xclip -selection clipboard
xdotool key ctrl+a ctrl+c
wait_for 50 sh -c "xclip -o -selection clipboard | grep -q ." || fail "nothing copied from the answer"
xclip -o -selection clipboard >"$shots/answer.txt"
shot "$shots/answer.png"
xdotool key ctrl+End ctrl+Return
wait_for 100 window_gone '^Message To Bob$' ||
    fail "the answer's window did not close after the send"

# Bob's messages page as his browser gets it.
bob_has_answer() {
    curl -s -m 10 -d "auth_user=bob&auth_pass=bobpw&cmd=cmd_messages" "http://127.0.0.1:$port/" >"$shots/bob-page.html"
    grep -q "Antwort" "$shots/bob-page.html"
}
wait_for 100 bob_has_answer || fail "bob's page holds no answer within 10 s"
end_client "$client"
