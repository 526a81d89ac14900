# lost_display.sh PROGRAM_FOLDER DATA_HOME SHOTS: a display of its own
# (Xvfb on a free number) with MivraClient's login window on it; the X
# server then ends, and the client's status is printed ("client status: N").
set -u
. "$(dirname "$0")/session.sh"
program=$1
data=$2
shots=$3
mkdir -p "$shots"
start_own_display 800x600x24 "$shots"
export XDG_RUNTIME_DIR=$data/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
XDG_DATA_HOME=$data "$program/MivraClient" >"$shots/client.out" 2>"$shots/client.err" &
client=$!
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || { kill "$xserver"; fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"; }
kill "$xserver"
wait_end "$client" 100 "the client did not end without its display"
echo "client status: $status"
