# text_menus.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Logged in, ann uses the shared text menu (a right click) of bob's message
# in its reader and of the main window's preview pane ("Select all", then
# "Copy" puts the text on the clipboard), and of the field of her answer
# ("Paste" takes a text put on the clipboard elsewhere; after her typing,
# "Copy" puts the whole answer there); the answer goes to bob. The entries
# are picked by the keyboard, counted among those the menu offers. Prints
# what each copy left on the clipboard.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
# text_menu WIN X Y CAPTION: a right click at (X, Y) of WIN opens the text
# menu, and CAPTION is picked among the entries it offers.
text_menu() {
    tm_before=$(count_in_log "RichPop shown")
    hidden_before=$(count_in_log "RichPop hidden")
    # The pointer comes to the place as a hand moves it: a view opens its
    # menu only for a click in a window that was active as the pointer
    # moved. Activated only when it is not: an activation arriving while the
    # menu opens closes the menu again. The click comes soon after the one
    # before at the same place, as a double click.
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || xdotool windowactivate --sync "$1"
    xdotool mousemove --window "$1" $(($2 + 4)) $(($3 + 4))
    xdotool mousemove --window "$1" "$2" "$3" click 3
    wait_for_more 30 "RichPop shown" "$tm_before" || { shot "$shots/no-menu.png"; fail "no text menu at $2,$3"; }
    tm_line=$(grep "Text menu" "$log" | tail -n 1)
    case $tm_line in *"(disabled)"*) echo "a disabled text menu" ;; esac
    n=$(printf '%s\n' "$tm_line" | sed 's/.*Text menu[^:]*: *//' |
        awk -v c="$4" -F'\\] \\[' '{ gsub(/^\[|\]$/, ""); for (i = 1; i <= NF; i++) if ($i == c) { print i; exit } }')
    [ -n "$n" ] || { shot "$shots/no-entry.png"; xdotool key Escape; fail "the text menu offers no \"$4\": $tm_line"; }
    for _ in $(seq "$n"); do xdotool key Down; done
    xdotool key Return
    # Closed before the next click.
    wait_for_more 50 "RichPop hidden" "$hidden_before" || fail "the text menu stayed open"
}
ann_logs_in_with_bob "cmd=cmd_set_prefs&c_i_1=1&c_name_1=popup_windows&c_value_1=true"
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=copy%20this%20line" >"$shots/send.txt"
reader=$(visible_window 'Message from Bob' 100)
[ -n "$reader" ] || fail "no window \"Message from Bob\""
eval "$(xdotool getwindowgeometry --shell "$reader")"
text_menu "$reader" $((WIDTH / 2)) $((HEIGHT / 2)) "Select all"
text_menu "$reader" $((WIDTH / 2)) $((HEIGHT / 2)) "Copy"
wait_for 30 sh -c "xclip -o -selection clipboard 2>/dev/null | grep -q ." || true
shot "$shots/1-reader-copied.png"
echo "reader copied: $(clipboard)"
key_in "$reader" alt+c

# The preview pane of the main window, its message selected.
printf 'something else' | xclip -selection clipboard -i
click_list_row "$main" message_list 0
eval "$(xdotool getwindowgeometry --shell "$main")"
text_menu "$main" $((WIDTH / 2)) $((HEIGHT - 150)) "Select all"
text_menu "$main" $((WIDTH / 2)) $((HEIGHT - 150)) "Copy"
wait_for 30 sh -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" != 'something else' ]" || true
shot "$shots/2-preview-copied.png"
echo "preview copied: $(clipboard)"

# The answer's field: the text from elsewhere pasted, then copied again.
click_list_row "$main" message_list 0 3
wait_for 50 grep -q "MessagesPopup(1 selected)" "$log" || fail "no menu on the message within 5 s"
xdotool key Down Return
reply=$(visible_window 'Message To Bob' 100)
[ -n "$reply" ] || fail "no window titled Message To Bob"
shot "$shots/3-reply.png"
printf 'from elsewhere' | xclip -selection clipboard -i
# The middle of the answer's field, where the report shows it, in the window's own terms.
widget_place "Message To Bob" send_text
eval "$(xdotool getwindowgeometry --shell "$reply")"
set -- $widget_at
field_x=$(($1 - X)) field_y=$(($2 - Y))
text_menu "$reply" $field_x $field_y "Select all"
text_menu "$reply" $field_x $field_y "Paste"
xdotool type --delay 20 " and typed"
xdotool key ctrl+a
text_menu "$reply" $field_x $field_y "Copy"
wait_for 30 sh -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" != 'from elsewhere' ]" || true
shot "$shots/4-answer-copied.png"
echo "answer copied: $(clipboard)"
xdotool windowactivate --sync "$reply" key ctrl+Return
# The window closes once the server took the answer; a window still open at
# the session's end asks about its unsent text, and the client stays.
wait_for 100 window_gone '^Message To Bob$' ||
    fail "the answer's window did not close after the send"
bob_has() { post "v1=2.6b&tok=$bob&cmd=cmd_all_messages&mid_from=1" | grep -qx "data from elsewhere and typed"; }
wait_for 50 bob_has && echo "bob has the answer"
# The clipboard taken back from the client: a program that holds it at its
# end first offers it to a clipboard keeper.
printf 'done' | xclip -selection clipboard -i
wait_for 30 sh -c '[ "$(xclip -o -selection clipboard 2>/dev/null)" = done ]'
end_client "$client"
