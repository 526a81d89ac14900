# find_windows.sh: run inside display.sh. One window stays mapped while three
# loops make and drop windows as fast as they can, as a client and its window
# manager do when menus, tips and frames come and go. Every search of the
# runs' find_windows finds that window, its id alone. Bare searches beside
# them, which such churn ends with BadWindow at times, are counted.
set -u
. "$(dirname "$0")/session.sh"
xmessage -title "Kept window" kept >/dev/null 2>&1 &
kept_pid=$!
kept=$(window_named "Kept window")
[ -n "$kept" ] || fail "no window \"Kept window\""
churn() { while :; do timeout 0.05 xmessage -title churn churn >/dev/null 2>&1; done; }
churn &
c1=$!
churn &
c2=$!
churn &
c3=$!
wait_for 100 window_now churn || fail "no churn window came"
searches=200
n=0 held=0 bare=0
while [ "$n" -lt "$searches" ]; do
    n=$((n + 1))
    out=$(xdotool search --onlyvisible --name '^Kept window$' 2>&1)
    [ "$out" = "$kept" ] || bare=$((bare + 1))
    out=$(find_windows --onlyvisible --name '^Kept window$' 2>&1)
    status=$?
    if [ "$status" = 0 ] && [ "$out" = "$kept" ]; then
        held=$((held + 1))
    else
        echo "search $n: status $status, \"$out\""
    fi
done
kill "$c1" "$c2" "$c3" "$kept_pid" 2>/dev/null
echo "bare searches that gave more or less than the id: $bare of $searches"
echo "find_windows found the kept window alone: $held of $searches"
