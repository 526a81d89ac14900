# discussion_in_every_script.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run
# inside xvfb-run. Bob makes "Garden Club" with two articles and ann
# subscribes (garden_club_for_ann); she opens it and posts with Ctrl+N an
# article whose subject and five lines are in five scripts (compose.png),
# then shows it in the group window (article.png) and answers it with
# Ctrl+R, a line in every script below the quote (reply.png). The compose
# windows' titles go to SHOTS/compose.title and reply.title, the articles'
# pages as bob's browser gets them to SHOTS/item3.html and item4.html.
set -u
. "$(dirname "$0")/session.sh"
# Chinese and emoji need fonts beside DejaVu, in the client and in the
# window manager's title bars.
export FONTCONFIG_FILE="$(cd "$(dirname "$0")/../fonts" && pwd)/scripts.conf"
begin_session "$1" "$2" "$3"
port=$4
# The first row is shown once the tree holds the focus (the report hook).
widget_report
subject="Grüße, Привет, 你好 🙂 café"
body="Grüße aus Köln
Привет мир
你好世界
🙂 emoji
café"
answer="Antwort: Grüße, Привет, 你好 🙂 café"

# copied: what ctrl+a ctrl+c copies from the focused field, on standard output.
copied() {
    printf '' | xclip -selection clipboard
    xdotool key ctrl+a ctrl+c
    wait_for 30 sh -c "xclip -o -selection clipboard | grep -q ." && xclip -o -selection clipboard
}
# type_text TEXT: TEXT typed into the focused text box line by line, a
# Return between lines, replacing what it held; true when the box holds it.
type_text() {
    hold_keys "$1"
    xdotool key ctrl+a BackSpace
    first=1
    echo "$1" | while IFS= read -r l; do
        [ -n "$first" ] || xdotool key Return
        first=
        xdotool type --delay 30 "$l"
    done
    [ "$(copied)" = "$1" ]
}
# posted TITLE: alt+p in the compose window TITLE, which shows "Message
# Posted" and closes.
posted() {
    p_before=$(count_in_log "Status Text 0 {Message Posted}")
    xdotool key alt+p
    wait_for_more 100 "Status Text 0 {Message Posted}" "$p_before" || fail "\"$1\" was not posted"
    wait_for 50 window_gone '^Compose new message for Garden Club' ||
        fail "the compose window stayed"
}

garden_club_for_ann
ann_logs_in
open_garden_club

# The article: its subject (the field has the focus; the caption follows
# it), then, two Tabs on past Save Draft, its text.
keys_to "$disc" "Discussion - Garden Club" ctrl+n
W=$(visible_window "Compose new message for Garden Club" 100)
[ -n "$W" ] || { shot "$shots/no-compose.png"; fail "Ctrl+N opened no compose window"; }
xdotool windowactivate --sync "$W"
type_exactly "$subject" || fail "the subject field did not take \"$subject\""
xdotool key Tab Tab
xdotool type x
[ "$(copied)" = x ] || { shot "$shots/no-box.png"; fail "two Tabs from the subject did not reach the text box"; }
type_text "$body" || fail "the text box did not take the article's five lines"
xdotool getwindowname "$W" >"$shots/compose.title"
shot "$shots/compose.png"
posted "$subject"

# The group window lists it first (newest first) and shows it.
show_newest_article 3 "$subject"
shot "$shots/article.png"

# The answer quotes it; a line in every script goes below the quote.
# reply_shown: R is the id of the mapped compose window of the answer, if
# any, taken from the look that found it: a second look just after the
# first found none, the window unmapped and mapped again as it settled.
reply_shown() { R=$(find_windows --onlyvisible --name '^Compose new message for Garden Club - Re' 2>/dev/null | head -n 1); [ -n "$R" ]; }
# Pressed once the group window has the focus back from the closed compose window.
R=
keys_to "$disc" "Discussion - Garden Club" ctrl+r
wait_for 100 reply_shown || { shot "$shots/no-reply.png"; fail "Ctrl+R opened no compose window"; }
xdotool getwindowname "$R" >"$shots/reply.title"
# The answer's text box has the focus, the quote in it. The keys go once
# the client's focus is in the window: keys typed while another window
# still had it (a busy machine's window manager is slow to hand it over)
# went nowhere.
hold_keys "$answer"
keys_to "$R" "$(xdotool getwindowname "$R")" ctrl+End Return
xdotool type --delay 30 "$answer"
copied >"$shots/reply.txt" || fail "nothing copied from the answer"
shot "$shots/reply.png"
[ "$(tail -n 1 "$shots/reply.txt")" = "$answer" ] ||
    fail "the answer's text box did not take \"$answer\": $(tail -n 1 "$shots/reply.txt")"
posted "Re: $subject"

for item in 3 4; do
    curl -s -m 10 -d "auth_user=bob&auth_pass=bobpw&cmd=group_item&gid=$gid&item=$item" "http://127.0.0.1:$port/" \
        >"$shots/item$item.html"
done
end_client "$client"
