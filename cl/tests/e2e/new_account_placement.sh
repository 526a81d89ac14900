# new_account_placement.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in for the first time on this computer: her account's local
# preferences are new, and the main window is placed from the screen's work
# area as the desktop reports it (1280x1024, no panel) and the window's own
# designed size. A new account's window starts maximised; a double click on
# its title bar (openbox) gives it back its normal placement, which is shown
# too. The placement the client computed ("Prefs are") and the window's
# geometry on the screen, maximised and normal, are printed.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

echo "work area: $(xprop -root _NET_WORKAREA | sed 's/.*= //')"
ann_logs_in
wait_for 50 grep -q "Prefs are " "$log" || fail "no placement in the log"
grep -m1 "Prefs are " "$log" | sed 's/.*\(Prefs are .*\)/placement: \1/'
grep -m1 "Set initial ws=" "$log" | sed 's/.*\(Set initial ws=.*\)/\1/'
screen_settled || fail "the main window was still being drawn after 5 s"
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "main window: ${WIDTH}x${HEIGHT}+${X}+${Y}"
shot "$shots/1-main-window.png"
maximised="${WIDTH}x${HEIGHT}+${X}+${Y}"
xdotool mousemove --window "$main" 300 -15 click --repeat 2 --delay 80 1
normal_shows() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    [ "${WIDTH}x${HEIGHT}+${X}+${Y}" != "$maximised" ]
}
wait_for 50 normal_shows || { shot "$shots/no-restore.png"; fail "the window stayed maximised"; }
screen_settled || fail "the main window was still being drawn after 5 s"
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "normal main window: ${WIDTH}x${HEIGHT}+${X}+${Y}"
shot "$shots/2-normal.png"
end_client "$client"
