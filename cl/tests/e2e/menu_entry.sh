# menu_entry.sh, sourced after session.sh by the runs that open menus: the
# entries are clicked where the report hook finds them (widget_report before
# start_client), so a click holds whatever height the menu's rows take.

# click_entry TITLE ENTRY [SHOT]: once a report shows the entry of that
# caption in the window of that title ("(menu)" for an open popup menu), the
# screen shot as SHOT if given, then a click in the entry's middle; the run
# fails with a shot when none shows within 5 s.
click_entry() {
    ce_n=0
    while :; do
        report_now
        ce_at=$(awk -F '\t' -v t="$1" -v n="$2" '$1 == "item" && $2 == t && $3 == n { print $4; exit }' "$report.last")
        [ -n "$ce_at" ] && break
        ce_n=$((ce_n + 1))
        [ "$ce_n" -ge 50 ] && { shot "$shots/no-entry.png"; fail "\"$1\" shows no entry \"$2\""; }
        sleep 0.1
    done
    [ -z "${3:-}" ] || shot "$3"
    set -- $ce_at
    xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}
