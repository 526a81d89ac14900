# upgrade_server.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT KESTRUMSVR INI: run inside
# xvfb-run. MivraClient 2.6k from PROGRAM_FOLDER on the real server's secure
# PORT, whose certificate it trusts; the server offers its package of 2.7a.
# Alt+U on the login window downloads it; the client checks its digest, runs
# it and ends; the package unpacks itself into the run's temporary folder,
# its set-up asks for the licence (Enter) and copies itself over the program
# folder, and the installed 2.7a comes back with its login window (its
# first run removes the installer of its own version) and reaches the
# server over TLS, as the server's list of connections (KESTRUMSVR -ini INI
# -cmd) shows.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
svr=$5
ini=$6
export XDG_CONFIG_HOME=$data/c TMPDIR=$data/tmp
mkdir -p "$TMPDIR"
open_login_window
wait_for 100 grep -q "new_version_file_name" "$log" || fail "the server offered no new version"
settled_shot "$shots/1-offer.png"
xdotool windowactivate --sync "$win"
xdotool key alt+u
wait_end "$client" 600 "the client did not end after starting the package"
echo "client status $status"
grep -o "Application title \[\[100%\] Upgrading Kestrum\]" "$log" | head -n 1
accept_licence Kestrum "the package's set-up (see $shots/client.err)"
win=$(window_named "Kestrum Login")
[ -n "$win" ] || fail "the new version showed no login window"
again=$(xdotool getwindowpid "$win")
echo "login window of: $(readlink "/proc/$again/exe")"
settled_shot "$shots/2-new-version.png"
# The first run of a version removes the installer named with its own
# version (27a_): 2.6k would look for 26k_.
wait_for 100 sh -c "! ls '$data/Kestrum/Upgrade Installation Files/' | grep -q 27a_" ||
    fail "the installer of 2.7a stayed: the new version did not run"
echo "installer of 2.7a removed"
echo "left in the temporary folder: $(ls -A "$TMPDIR" | wc -l)"
wait_for 300 sh -c "'$svr' -ini '$ini' -cmd cmd_connection_status 2>/dev/null | grep -q 'Type:SSL wc 2.7a'" ||
    fail "the new version did not reach the server over TLS"
echo "the server sees 2.7a over TLS"
kill -TERM "$again"
wait_for 100 sh -c "! kill -0 $again" || fail "the new version did not end on SIGTERM"
stop_openbox
exit 0
