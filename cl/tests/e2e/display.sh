# display.sh COMMAND [ARGS...]: the command on an X server of its own (a
# 1280x1024 Xvfb on a number no other run holds), which ends with it; the
# command's status is the run's. Runs side by side each get their own.
set -u
. "$(dirname "$0")/session.sh"
xdir=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-display.XXXXXX") || exit 1
end_display() {
    kill "$xserver" 2>/dev/null
    wait "$xserver" 2>/dev/null
    rm -rf "$xdir"
}
if ! start_xvfb 1280x1024x24 "$xdir"; then
    echo "e2e: no Xvfb answered on a display of its own:" >&2
    cat "$xdir/xvfb.err" >&2
    rm -rf "$xdir"
    exit 1
fi
trap 'end_display; exit 143' TERM INT
"$@"
status=$?
# A server gone before the run ended is named, with what it said: a run's
# failure then tells a lost display from a step that went wrong, as the
# client's "connection broke" alone cannot (it says that at this teardown too).
case $(ps -o stat= -p "$xserver" 2>/dev/null) in
"" | Z*)
    wait "$xserver"
    echo "e2e: the X server $DISPLAY ended during the run (status $?):" >&2
    cat "$xdir/xvfb.err" >&2
    ;;
esac
end_display
exit "$status"
