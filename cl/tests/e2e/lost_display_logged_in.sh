# lost_display_logged_in.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: a display of
# its own (Xvfb on a free number) with ann logged in on the server at PORT;
# the X server then ends, and the client's status is printed ("client status: N").
set -u
. "$(dirname "$0")/session.sh"
port=$4
program=$1
data=$2
shots=$3
mkdir -p "$shots"
start_own_display 1280x1024x24 "$shots"
trap 'kill "$xserver" 2>/dev/null; stop_openbox; [ -n "${client:-}" ] && kill "$client" 2>/dev/null' EXIT
ann_logs_in
stop_openbox
kill "$xserver"
wait_end "$client" 200 "the client did not end without its display"
echo "client status: $status"
