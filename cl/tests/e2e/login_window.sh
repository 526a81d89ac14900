# login_window.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. Starts
# MivraClient -dlog, waits for "Kestrum Login", shoots it, types a name,
# checks that Escape leaves it open, opens the text menu on the user-name
# field with a right click and shoots it, then ends the client with SIGTERM.
# Prints the sizes of the icon the window shows.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
start_client
win=$(window_named "Kestrum Login")
[ -n "$win" ] || fail "no window \"Kestrum Login\" (see $shots/client.err)"
shot "$shots/1-login.png"
echo "window icons: $(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort | tr '\n' ' ')"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Escape
find_windows --onlyvisible --name '^Kestrum Login$' >/dev/null || fail "Escape closed the login window"
shot "$shots/2-typed.png"
click_widget "$win" c_username 3
wait_for 50 grep -q "RichPop shown" "$data/Kestrum/dlog.txt" || fail "no text menu on the user-name field"
shot "$shots/3-text-menu.png"
xdotool key Escape
end_client "$client"
