# links_in_any_script.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Bob sends ann a message whose links stand after words of
# several scripts; ann opens it in a reader and clicks the first character
# of the link that begins its second line: the address reaches the opener
# xdg-open calls (a recording handler of this run), after the client's
# question when it asks one, answered by clicking its button.
set -u
. "$(dirname "$0")/session.sh"
# Chinese and emoji need fonts beside DejaVu.
export FONTCONFIG_FILE="$(cd "$(dirname "$0")/../fonts" && pwd)/scripts.conf"
begin_session "$1" "$2" "$3"
port=$4
widget_report

record_link_opener

ann_logs_in_with_bob
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
text="café über www.example.org Привет мир 你好 🙂 www.example.com/путь
www.example.net/first opens"
curl -s -m 10 -F auth_user=bob -F auth_pass=bobpw -F cmd=u_send_message -F extra_display=ann \
    -F "subject=links" -F "message=$text" "http://127.0.0.1:$port/" >"$shots/web-send.html"
grep -q "Sent to" "$shots/web-send.html" || fail "the web send was refused: $(cat "$shots/web-send.html")"
wait_for 100 grep -q "message_list draw, index=0 " "$log" || fail "no row within 10 s"
open_row 0
reader=$(window_named "Message from Bob")
[ -n "$reader" ] || fail "no window \"Message from Bob\""
activate "$reader"

# The line that begins with the link, where the view laid it out.
report_now
at=$(awk -F '\t' '$1 == "textline" && $2 ~ /^Message from Bob/ && index($4, "www.example.net/first") == 1 { print $5; exit }' "$report.last")
[ -n "$at" ] || { shot "$shots/no-line.png"; fail "the reader shows no line beginning with the link: $(grep '^textline' "$report.last" | cut -f 4 | tr '\n' '|')"; }
shot "$shots/1-reader.png"
set -- $at
xdotool mousemove $(($1 + 2)) $(($2 + $4 / 2)) click 1
# Handed to the platform's opener at once, or after the question, whose
# accepting button is clicked.
opened() { grep -q "ShowLinkNow(.*)=1" "$log"; }
wait_for 100 sh -c "grep -q 'ShowLinkNow(.*)=1' '$log' || xdotool search --onlyvisible --name '^Kestrum Confirm' | grep -q ." ||
    { shot "$shots/not-opened.png"; fail "the click on the link's first character opened nothing"; }
if ! opened; then
    confirm=$(visible_window "Kestrum Confirm" 50)
    shot "$shots/2-question.png"
    press_confirm "$confirm" "$(confirm_order | cut -d' ' -f1)"
    wait_for 100 opened || fail "the link was not opened after the question"
fi
link=$(sed -n 's/.*ShowLinkNow(\(.*\))=1$/\1/p' "$log" | tail -n 1)
echo "opened: $link"
[ "$link" = "http://www.example.net/first" ] || fail "the click opened $link"
# The opener's own run: xdg-open reaches the recording handler. A client
# with the sanitizer's runtime preloaded (for the report hook) hands that
# preload to xdg-open's programs too, which then never reach the handler.
if [ -z "${wr_asan:-}" ]; then
    wait_for 100 test -s "$record" || { shot "$shots/not-recorded.png"; fail "nothing reached the recording opener"; }
    echo "record: $(tail -n 1 "$record")"
    [ "$(tail -n 1 "$record")" = "http://www.example.net/first" ] || fail "xdg-open was given $(tail -n 1 "$record")"
fi
shot "$shots/3-opened.png"
end_client "$client"
