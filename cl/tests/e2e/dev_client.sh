# dev_client.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# scripts/client starts the program with its data folder DATA_HOME (whose
# Kestrum/Kestrum.ini names the server on PORT): its login window shows, and
# its start at login goes into that folder, none into the user's own
# desktop settings (HOME's .config and .local/share).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
src=$(cd "$(dirname "$0")/../../.." && pwd)
home=$data/home
mkdir -p "$home"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" KESTRUM_BIN="$program" KESTRUM_CLIENT_DATA="$data" \
    "$src/scripts/client" >"$shots/client.out" 2>"$shots/client.err" &
client=$!
win=$(window_named "Kestrum Login")
[ -n "$win" ] || fail "no window \"Kestrum Login\" (see $shots/client.err)"
shot "$shots/1-login.png"
entry=$data/config/autostart/Kestrum.desktop
wait_for 100 test -s "$entry" || fail "no start-up entry in $data/config/autostart"
[ -e "$home/.config" ] && fail "the user's own .config was written: $(find "$home/.config" | tr '\n' ' ')"
[ -e "$home/.local/share/Kestrum" ] && fail "the user's own data folder was written"
echo "start-up entry: $(grep '^Exec=' "$entry")"
end_client "$client"
