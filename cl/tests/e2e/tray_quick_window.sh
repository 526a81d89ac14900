# tray_quick_window.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. ann (a new account) logs in; her quick-message window is the one
# of the two windows of her title kept off the task bar and above; docked at
# the right edge it reserves the screen from its left side on for the whole height of
# the work area, never passing off the screen on its way there, and lists bob
# once he is online; unticking "Dock to desktop" gives the edge back.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report
ann_logs_in_with_bob
# bob comes online: the quick window lists online friends only by default.
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
wait_for 100 grep -q "putting [1-9][0-9]* friends in friends" "$log" || fail "bob did not reach the quick-message window's list"
wait_for 100 sh -c '[ "$(xdotool search --onlyvisible --name "^Kestrum - Ann\$" | wc -l)" -ge 2 ]' ||
    fail "no two windows named \"Kestrum - Ann\""
# quick_window: the one whose state holds both.
quick_window() {
    for w in $(find_windows --onlyvisible --name '^Kestrum - Ann$'); do
        st=$(xprop -id "$w" _NET_WM_STATE)
        case "$st" in *_NET_WM_STATE_SKIP_TASKBAR*) case "$st" in *_NET_WM_STATE_ABOVE*) echo "$w"; return 0 ;; esac ;; esac
    done
    return 1
}
wait_for 100 quick_window || fail "no window named \"Kestrum - Ann\" with SKIP_TASKBAR and ABOVE: $(for w in $(find_windows --onlyvisible --name '^Kestrum - Ann$'); do echo "$w"; xprop -id "$w" _NET_WM_STATE _NET_WM_WINDOW_TYPE; done)"
quick=$(quick_window)
# The work area's four numbers, and the window's outer width (frame included).
work() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4; }
outer_width() {
    eval "$(xdotool getwindowgeometry --shell "$quick")"
    ext=$(xprop -id "$quick" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
    set -- $ext
    echo $((WIDTH + ${1:-0} + ${2:-0}))
}
outer_left() {
    ol_x=$(xwininfo -id "$quick" | sed -n 's/.*Absolute upper-left X: *//p')
    ext=$(xprop -id "$quick" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
    set -- $ext
    echo $((ol_x - ${1:-0}))
}
strut_right() { xprop -id "$quick" _NET_WM_STRUT_PARTIAL | sed -n 's/.*= //p' | tr -d ',' | cut -d' ' -f2; }
# At the right edge, or a pixel short of it, its strut reaching from its
# left side to the screen's edge and the work area ending there.
docked_right() {
    l=$(outer_left)
    [ $((1280 - l - $(outer_width))) -le 1 ] || return 1
    [ "$(strut_right)" = $((1280 - l)) ] || return 1
    set -- $(work)
    [ "$3" -eq "$l" ]
}
wait_for 100 docked_right || fail "not docked right: strut $(xprop -id "$quick" _NET_WM_STRUT_PARTIAL), work area $(work), outer left $(outer_left) and width $(outer_width)"
{
    echo "strut $(xprop -id "$quick" _NET_WM_STRUT_PARTIAL)"
    echo "work $(work)"
    echo "outer_width $(outer_width)"
    xdotool getwindowgeometry --shell "$quick"
    xprop -id "$quick" _NET_FRAME_EXTENTS _NET_WM_STATE
} >"$shots/docked.txt"
# It spans the work area's height (frame included).
set -- $(work)
area_top=$2 area_height=$4
# (xwininfo: xdotool counts a reparented window's frame offset twice.)
Y=$(xwininfo -id "$quick" | sed -n 's/.*Absolute upper-left Y: *//p')
HEIGHT=$(xwininfo -id "$quick" | sed -n 's/.*Height: *//p')
ext=$(xprop -id "$quick" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
set -- $ext
outer_top=$((Y - ${3:-0}))
outer_height=$((HEIGHT + ${3:-0} + ${4:-0}))
[ "$outer_top" -eq "$area_top" ] && [ "$outer_height" -eq "$area_height" ] ||
    fail "does not span the work area: top $outer_top height $outer_height, area $(work)"
shot "$shots/1-quick.png"
# Every place its frame took from its map on was on the screen: it is
# mapped at its edge, not past it first. The X server's places ("frame"),
# all it told up to the report: Qt's own ("place") miss a place the frame
# took and left before Qt learnt of its margins.
report_now
off=$(awk -F '\t' '$1 == "frame" && $3 ~ /ToolWindow$/ { split($4, r, " ");
                    if (r[1] < 0 || r[2] < 0 || r[1] + r[3] > 1280 || r[2] + r[4] > 1024) print $4 }' "$report.places")
grep -q '^frame	.*ToolWindow	' "$report.places" || fail "the report hook saw no place of the quick-message window's frame"
[ -z "$off" ] || fail "the quick-message window passed through places off the screen: $(echo $off)"
# "Dock to desktop" unticked where the report shows its box.
widget_place "$(xdotool getwindowname "$quick")" DockToDesktop
# shellcheck disable=SC2086
xdotool mousemove $widget_at click 1
wait_for 50 sh -c "! xprop -id $quick _NET_WM_STRUT_PARTIAL | grep -q '='" || fail "the strut stayed after unticking"
undocked() { set -- $(work); [ "$3" -eq 1280 ]; }
wait_for 50 undocked || fail "the work area is $(work) after unticking"
echo "work $(work)" >>"$shots/docked.txt"
shot "$shots/4-undocked.png"
end_client "$client"
