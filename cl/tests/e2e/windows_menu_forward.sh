# windows_menu_forward.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann opens the preferences, brings the main window back over
# them, and picks "Kestrum Preferences" from the main window's Windows menu,
# then, covered again, by its short-cut (Ctrl+1): each time the preferences
# stand above the main window in the X server's stacking order with the focus.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

# above WIN OTHER: WIN stands above OTHER in the window manager's stacking
# order (the docked quick-message window, kept on top, stands above both).
above() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g' |
        awk -v w="$(printf '0x%x' "$1")" -v o="$(printf '0x%x' "$2")" '$1 == w { a = NR } $1 == o { b = NR }
                                                                      END { exit !(a && b && a > b) }'
}
# forward WIN OTHER: true once WIN is above OTHER and the active window (at most 5 s).
forward_now() { above "$1" "$2" && [ "$(xdotool getactivewindow)" = "$1" ]; }
forward() { wait_for 50 forward_now "$1" "$2"; }
stacking() {
    printf '%s (preferences 0x%x, main 0x%x)' "$(xprop -root _NET_CLIENT_LIST_STACKING _NET_ACTIVE_WINDOW | tr '\n' ' ')" \
        "$prefs" "$main"
}

ann_logs_in
wait_maximized "$main"
open_preferences "" 3
forward "$prefs" "$main" || fail "the preferences did not come forward: $(stacking)"
activate "$main"
forward "$main" "$prefs" || fail "the main window did not come back over the preferences: $(stacking)"
shot "$shots/1-covered.png"

hook_click item "Kestrum - Ann" Windows
hook_click item "(menu)" "Kestrum Preferences" "$shots/2-windows-menu.png"
wait_for 50 grep -q "Found the selection of window" "$log" || fail "the Windows menu's choice was not taken"
forward "$prefs" "$main" || { shot "$shots/no-prefs.png"; fail "the preferences stayed behind: $(stacking) (preferences $prefs)"; }
shot "$shots/3-prefs-forward.png"

# Covered again, and chosen by its short-cut: Ctrl and its place in the
# menu, counted from 0 (the report taken with the menu open).
key=$(awk -F '\t' '$1 == "item" && $2 == "(menu)" { if ($3 == "Kestrum Preferences") { print n; exit } n++ }' "$report.last")
[ -n "$key" ] || fail "the Windows menu had no \"Kestrum Preferences\""
activate "$main"
forward "$main" "$prefs" || fail "the main window did not come back over the preferences: $(stacking)"
xdotool key "ctrl+$key"
forward "$prefs" "$main" || { shot "$shots/no-key.png"; fail "Ctrl+$key left the preferences behind: $(stacking)"; }
shot "$shots/4-by-key.png"
end_client "$client"
