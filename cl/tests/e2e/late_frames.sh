# late_frames.sh PROGRAM_FOLDER SHOTS CASE: "mivra-probe fitgrow" under
# kestrum-late-frames, the window manager that sizes a frame round its
# window only when told (SIGUSR1), after the form has read the frame not yet
# sized round it. CASE "framed": the program grows the form past the work
# area once it is framed; "held": it grows it before; "person": the person
# sizes it past the area once framed (xdotool, as a drag of its edge does);
# "sized": it grows it before, while the window manager holds the form in a
# frame of the frame's size at the form's own place; "stale": framed and
# fitted, it grows it again while its platform window holds another place
# (printing "placed X Y W H" for each frame given after the probe's own).
# CASE "table" takes the window manager's arguments (WM_ARGS: "sized", a
# work area), the probe's commands before the form is framed (BEFORE) and
# after (AFTER), ";" between them, and LATER "later" to have the window
# manager tell its later work area then; it waits till the form's placement
# has settled.
# Standard output gets the probe's "at", "area" and "screen" lines after the
# change (and "strip" and "workarea" where it shows the strip) and
# "window X Y W H", the form's client area as the X server has it.
set -u
. "$(dirname "$0")/session.sh"
program=$1
shots=$2
case=$3
wm_args=${4:-}
before=${5:-}
after=${6:-}
later=${7:-}
mkdir -p "$shots"
mode=
[ "$case" = sized ] && mode=sized
case " $wm_args " in *" sized "*) mode=sized ;; esac
# shellcheck disable=SC2086 # the window manager's arguments, one word each
"$program/kestrum-late-frames" $mode $wm_args >"$shots/wm.out" 2>"$shots/wm.err" &
wm=$!
end() {
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
}
trap end EXIT
wait_for 50 grep -q '^ready$' "$shots/wm.out" || fail "the window manager did not take the display"
mkfifo "$shots/in" || fail "no pipe for the probe"
(
    timeout 60 "$program/mivra-probe" fitgrow <"$shots/in" >"$shots/probe.out" 2>"$shots/probe.err"
    echo $? >"$shots/probe.status"
) &
exec 8>"$shots/in"
wait_for 50 grep -q '^held ' "$shots/wm.out" || fail "the form was never put in a frame (see $shots/probe.err)"
win=$(awk '$1 == "held" { print $2; exit }' "$shots/wm.out")
# report: the probe's own place, once it answers; what it did before it has done.
reports=0
report() {
    reports=$((reports + 1))
    echo report >&8
    wait_for 50 sh -c "[ \$(grep -c '^at ' '$shots/probe.out') -ge $reports ]" || fail "the probe did not answer"
}
# margins_read: a report, true when the form has read its frame's margins.
margins_read() {
    report 2>&4
    [ "$(awk '$1 == "margins" { m = $2 " " $3 " " $4 " " $5 } END { print m }' "$shots/probe.out")" = "1 20 1 1" ]
}
# frame: the window manager frames the form, and X has the extents.
frame() {
    kill -USR1 "$wm"
    wait_for 50 sh -c "xprop -id $win _NET_FRAME_EXTENTS | grep -q '='" || fail "the form was never framed"
}
# window: the form's client area as the X server has it.
window() {
    xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                               /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
# inside: the form's frame (1, 20, 1, 1 round it) lies in the work area.
inside() {
    set -- $(window) $(awk '$1 == "area" { a = $2 " " $3 " " $4 " " $5 } END { print a }' "$shots/probe.out")
    [ $(($1 - 1)) -ge "$5" ] && [ $(($2 - 20)) -ge "$6" ] && [ $(($1 + $3 + 1)) -le $(($5 + $7)) ] &&
        [ $(($2 + $4 + 1)) -le $(($6 + $8)) ]
}

# strip_in_corner: a report, true when the strip's box ends on the right and
# bottom edges of the work area the root tells.
strip_in_corner() {
    report 2>&4
    awk '$1 == "strip" { r = $2 + $4; b = $3 + $5 } $1 == "workarea" { ar = $2 + $4; ab = $3 + $5 }
        END { exit !(r != "" && r == ar && b == ab) }' "$shots/probe.out"
}

# tell COMMANDS: the probe's commands, ";" between them.
tell() {
    echo "$1" | tr ';' '\n' | sed 's/^ *//' | grep -v '^$' >&8
}
# settled: a report, true when the form's placement has settled.
settled() {
    report 2>&4
    [ "$(awk '$1 == "state" { s = $2 } END { print s }' "$shots/probe.out")" = settled ]
}

report
# The form holds a frame other than the one it will be told: the one it is
# held in (1x1 pixels, or its own size and a border and a title bar more, at
# its own place), or none, read before the window manager took it. Qt reads a
# frame again only on a notice this window manager does not send, so which
# of the two it holds is the race between its first look and the reparenting.
if [ -z "$mode" ]; then held_w=1 held_h=1; else held_w=302 held_h=221; fi
awk -v fw=$held_w -v fh=$held_h '$1 == "at" { w = $4; h = $5 } $1 == "margins" { m = $2 " " $3 " " $4 " " $5 }
    END { exit !(m == "0 0 0 0" || m == "0 0 " fw - w " " fh - h) }' "$shots/probe.out" ||
    fail "the form read another frame than the one it is held in: $(cat "$shots/probe.out")"
case $case in
table)
    exec 4>&2
    tell "$before"
    report
    frame
    tell "$after"
    # The strip up before the work area changes: its answer to a report says it is.
    case ";$after;" in *";strip;"*) report ;; esac
    if [ "$later" = later ]; then
        kill -USR2 "$wm"
        wait_for 50 grep -q '^area$' "$shots/wm.out" || fail "the window manager never told the later work area"
    fi
    wait_for 50 settled || fail "the form's placement never settled: $(tail -n 6 "$shots/probe.out")"
    case ";$after;" in
    *";strip;"*)
        wait_for 50 strip_in_corner || fail "the strip never came to the work area's corner:" \
            "$(grep '^strip \|^workarea ' "$shots/probe.out" | tail -n 2)"
        ;;
    esac
    ;;
framed)
    frame
    echo grow >&8
    # Fitted, the form comes inside the screen.
    wait_for 50 inside
    ;;
held | sized)
    echo grow >&8
    report
    frame
    wait_for 50 inside
    ;;
stale)
    frame
    echo grow >&8
    wait_for 50 inside
    report
    before=$(grep -c '^placed ' "$shots/wm.out")
    echo stale >&8
    # The probe's own two requests at the other place (its platform
    # window's, then the resize that takes that place), then the fit's.
    wait_for 50 sh -c "[ \$(grep -c '^placed ' '$shots/wm.out') -ge $((before + 3)) ]" ||
        fail "the form was not placed again: $(tail -n 3 "$shots/wm.out")"
    wait_for 50 inside
    # Every frame given after those two, for the test to check.
    grep '^placed ' "$shots/wm.out" | tail -n +$((before + 3)) | sed 's/^placed [^ ]* /placed /'
    ;;
person)
    frame
    # Once the form has its frame, and has had a turn of its loop since to
    # check its place: the person's size comes after that.
    exec 4>&2
    wait_for 50 margins_read || fail "the form never read its frame"
    report
    set -- $(awk '$1 == "area" { print $4 + 300, $5 + 200 }' "$shots/probe.out")
    xdotool windowsize "$win" "$1" "$2"
    # The form has the person's size: the line of its frame at that size.
    wait_for 50 grep -q "^frame .* $(($1 + 2)) $(($2 + 21))\$" "$shots/probe.out" ||
        fail "the form never took the person's size: $(tail -n 3 "$shots/probe.out")"
    ;;
*) fail "no case $case" ;;
esac
report
shot "$shots/$case.png"
grep '^strip \|^workarea \|^at \|^area \|^screen ' "$shots/probe.out" | tail -n 5
echo "window $(window)"
echo quit >&8
wait_for 50 test -s "$shots/probe.status" || fail "the probe did not end"
exit "$(cat "$shots/probe.status")"
