# minimized_main_restored.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann's main window, maximized after her login, is minimized and
# brought back by "Main" on the quick-message window: it comes back
# maximized, the client keeps it so when it ends, and the next start opens
# it maximized again.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }
# back_maximized WIN: WIN shown again (not iconic) and maximized both ways.
back_maximized() {
    ! iconic "$1" && xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT &&
        xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ
}
# saved: the last place of the main window the client's log says it kept.
saved() { grep -o 'SaveWinInfo(Main_Menu,[-0-9,]*)' "$log" | tail -n 1; }

# No tip at login: a waiting tip is what "Main" would show first.
ann_prefs tip_combo_index=0
ann_logs_in
wait_maximized "$main"
shot "$shots/1-maximized.png"
xdotool windowminimize "$main"
wait_for 50 iconic "$main" || fail "the main window was not minimized: $(xprop -id "$main" WM_STATE | tr '\n' ' ')"
shot "$shots/2-minimized.png"
hook_click widget "Kestrum - Ann" MenuButton
wait_for 50 back_maximized "$main" ||
    { shot "$shots/not-maximized.png"; fail "the main window came back as $(xprop -id "$main" _NET_WM_STATE) $(xdotool getwindowgeometry "$main" | tr '\n' ' ')"; }
# Drawn again: the top left of its tabs is no longer the black of a window not yet painted.
drawn() { [ "$(import -window "$1" -crop 200x100+10+40 +repage -format '%[fx:mean>0.2]' info:)" = 1 ]; }
wait_for 50 drawn "$main" || { shot "$shots/not-drawn.png"; fail "the main window was not drawn again"; }
shot "$shots/3-restored.png"

# The client ends and keeps the window's place; the next start opens it maximized.
term_client "$client"
[ "$status" = 0 ] || fail "the client ended with status $status"
echo "kept: $(saved)"
saved | grep -q ',2)$' || fail "the client kept the main window as $(saved), not maximized"
ann_logs_in
wait_maximized "$main"
shot "$shots/4-next-start.png"
end_client "$client"
