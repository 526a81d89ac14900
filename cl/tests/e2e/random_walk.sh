# random_walk.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SEED SECONDS: ann logs
# in and, for SECONDS, a walk chosen by SEED acts on the client as a person
# might: clicks at the controls, menu entries, tabs and rows its windows
# report (the report hook), keys and text into the window in front, the tray
# icon, windows brought forward; meanwhile bob logs in and out over curl,
# changes his state, sends ann messages and talks in the room "Tea Room".
# Each choice is taken from the report's candidates sorted stably, so the
# same seed chooses the same way among the same windows. Exit and log out
# are left out; a client that ends of itself all the same (status 0) is
# started again and ann logs in, as after a logout. The walk fails, naming
# the seed and its last twenty actions, when the client ends otherwise, a
# sanitizer reports, the error box or a crash report shows, the client
# answers no report for 10 s, a modal box that held the input through
# twelve actions stays after Escape and each of its buttons, or the client
# does not end on SIGTERM once its questions are answered. Every action goes
# to SHOTS/actions.txt; the screen at the end (or at the failure) to
# SHOTS/end.png.
set -u
. "$(dirname "$0")/session.sh"
program=$1
data=$2
shots=$3
port=$4
seed=$5
seconds=$6
mkdir -p "$shots"
actions=$shots/actions.txt
: >"$actions"
step=0

# Every failure, the session's own included, names the seed and what led to it.
fail() {
    f_why=$*
    if [ -n "${client:-}" ] && [ -z "${client_reaped:-}" ] && ! kill -0 "$client" 2>/dev/null; then
        wait "$client"
        f_why="$f_why; the client has ended with status $?"
    fi
    # The data folder goes with the test: what the client wrote is kept.
    [ -n "${log:-}" ] && cp "$log" "$shots/dlog.txt" 2>/dev/null
    [ -e "$data/Kestrum/Crash.log" ] && cp "$data/Kestrum/Crash.log" "$shots/Crash.log"
    {
        echo "e2e: random walk (seed $seed) failed at action $step: $f_why"
        echo "e2e: the last twenty actions:"
        tail -n 20 "$actions" | sed 's/^/e2e:   /'
        sanitizer_lines | head -n 5 | sed 's/^/e2e: /'
        [ -e "$shots/dlog.txt" ] && echo "e2e: the client's log ends (all of it in $shots/dlog.txt):" &&
            tail -n 15 "$shots/dlog.txt" | sed 's/^/e2e:   /'
    } >&2
    screen shot "$shots/end.png" 2>/dev/null && echo "screenshot: $shots/end.png"
    [ -n "${client:-}" ] && kill -KILL "$client" 2>/dev/null
    [ -n "${TRAYER_PID:-}" ] && kill "$TRAYER_PID" 2>/dev/null
    [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
    exit 1
}

# sanitizer_lines: the first lines of the sanitizers' reports in the client's errors.
sanitizer_lines() {
    grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined|Leak)' "$shots/client.err" 2>/dev/null
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The choices: the minimal standard generator, exact in the shell's 64-bit
# numbers; next_pick N sets $pick to a number below N.
rng=$((seed % 2147483646 + 1))
next_pick() {
    rng=$((rng * 16807 % 2147483647))
    pick=$((rng % $1))
}

# did TEXT: one action, numbered and timed from the walk's start, kept and printed.
walk_start=
did() {
    step=$((step + 1))
    d_at=$(( ($(now_ms) - ${walk_start:-$(now_ms)}) / 1000 ))
    printf '%d\t%ds\t%s\n' "$step" "$d_at" "$1" >>"$actions"
    echo "walk: $step ${d_at}s $1"
}

start_own_display 1280x1024x24 "$shots"
start_trayer left
widget_report

# Links and files the client hands the desktop to open go to a stand-in
# that notes them: a browser the walk started would be outside the client.
mkdir -p "$shots/bin"
cat >"$shots/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$*" >>"$shots/opened.txt"
EOF
chmod +x "$shots/bin/xdg-open"
export PATH="$shots/bin:$PATH"

ann_with_bob_club_and_room
room=$gid
hold_keys "café über 中文"

open_login_window
wait_for 100 grep -q '^ready$' "$report" || fail "the report hook did not start (see $shots/client.err)"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
try_password "$win" 20 || fail "no window \"Kestrum - Ann\" after the login"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
echo "random walk: seed $seed for $seconds s"
shot "$shots/start.png"

# body: the last report without its number, to compare reports by.
body() { grep -v '^end	' "$report.last"; }

# settle: reports until two in a row show the same as the one before (the
# action's windows have laid themselves out), at most 40, through wait_for;
# $settled is 0 when they never did (a clock, a line arriving).
settle() {
    # The hook appends every report to $report too: only the last is read here.
    : >"$report"
    rm -f "$shots/settle.a"
    st_same=0
    settled=1
    exec 4>&2
    wait_for 40 settle_step || settled=0
}

# settle_step: one report of settle's, compared with the one before; true
# once two in a row showed the same, or when the client has ended (which
# check_client looks into).
settle_step() {
    walk_report 2>&4 || return 0
    body >"$shots/settle.b"
    if [ -e "$shots/settle.a" ] && cmp -s "$shots/settle.a" "$shots/settle.b"; then
        st_same=$((st_same + 1))
    else
        st_same=0
    fi
    mv "$shots/settle.b" "$shots/settle.a"
    [ "$st_same" -ge 2 ]
}

# walk_report: report_now, but false when the client has ended meanwhile,
# which check_client looks into.
walk_report() {
    reports=$((reports + 1))
    kill -USR2 "$client" 2>/dev/null || return 1
    wait_for 100 grep -q "^end	$reports\$" "$report.last" && return 0
    kill -0 "$client" 2>/dev/null && fail "no report $reports from the client ($(report_state))"
    return 1
}

# check_client: the walk fails when the client has ended but by its own
# exit (status 0: a way out of the program the walk did not know of, after
# which it is started again and ann logs in), a sanitizer has spoken, or the
# error box or the crash report is there.
restarts=0
check_client() {
    if ! kill -0 "$client" 2>/dev/null; then
        wait "$client"
        cc_status=$?
        client_reaped=1
        [ "$cc_status" -eq 0 ] && [ -z "$(sanitizer_lines)" ] && [ ! -e "$data/Kestrum/Crash.log" ] ||
            fail "the client ended with status $cc_status (see $shots/client.err)"
        restarts=$((restarts + 1))
        cp "$log" "$shots/dlog-$restarts.txt"
        cp "$shots/client.err" "$shots/client-$restarts.err"
        did "(the client ended with status 0, its log in dlog-$restarts.txt: started again)"
        reports=0
        client_reaped=
        open_login_window
        wait_for 100 grep -q '^ready$' "$report" || fail "the report hook did not start again"
        try_password "$win" 20 || did "(the login after the new start did not reach the main window)"
        settle
    fi
    [ -z "$(sanitizer_lines)" ] || fail "a sanitizer reported: $(sanitizer_lines | head -n 1)"
    [ -e "$data/Kestrum/Crash.log" ] && fail "the client wrote a crash report: $(head -c 400 "$data/Kestrum/Crash.log")"
    grep -q '^window	Kestrum Program Error	' "$report.last" && fail "the client showed \"Kestrum Program Error\""
    return 0
}

# The entries and controls that end the walk by design: exit, log out.
ending='^(e?xit|exit.*|.*log ?out.*|.*log ?off.*|quit.*|shut ?down.*|sign ?out.*)$'

# candidates [TITLE]: what the last report offers to click, one a line,
# "KIND<tab>TITLE<tab>X Y<tab>WHAT", sorted: named controls but containers,
# menu entries and tabs, rows in sight; within the window TITLE and popup
# menus alone when given. A point must lie on the screen and inside its
# window's frame (a menu's entries lie in the menu).
candidates() {
    awk -F '\t' -v only="${1:-}" -v ending="$ending" '
        function ends(s) { return tolower(s) ~ ending }
        function centre(r, title,   p, x, y, f) {
            split(r, p, " ")
            if (p[3] <= 0 || p[4] <= 0) return ""
            x = p[1] + int(p[3] / 2); y = p[2] + int(p[4] / 2)
            if (x < 0 || y < 0 || x >= 1280 || y >= 1024) return ""
            if (title != "(menu)") {
                if (!(title in frame)) return ""
                split(frame[title], f, " ")
                if (x < f[1] || y < f[2] || x >= f[1] + f[3] || y >= f[2] + f[4]) return ""
            }
            return x " " y
        }
        $1 == "window" { if ($2 != "") frame[$2] = $4; next }
        only != "" && $2 != only && $2 != "(menu)" { next }
        $1 == "widget" {
            if ($4 ~ /^Q(Widget|Frame|Splitter|SplitterHandle|StackedWidget|ScrollArea|GroupBox|StatusBar|MenuBar|TabBar|TabWidget)$/ ||
                $4 ~ /^cl::(I?GroupBox|IPageControl|ITabSheet|I?StatusBar)$|Panel$|Bevel$|Splitter$/) next
            n = split($3, path, "/")
            if (ends($6) || ends(path[n])) next
            at = centre($5, $2)
            if (at != "") print "widget\t" $2 "\t" at "\t" $3 " " $6
            next
        }
        $1 == "item" {
            if (ends($3)) next
            at = centre($4, $2)
            if (at != "") print "item\t" $2 "\t" at "\t" $3
            next
        }
        $1 == "row" {
            at = centre($5, $2)
            if (at != "") print "row\t" $2 "\t" at "\t" $3 " " $4
        }' "$report.last" | LC_ALL=C sort -u
}

# window_ids TITLE: the ids of the client's shown windows of that title.
window_ids() {
    for wi_w in $(find_windows --onlyvisible --pid "$client" 2>/dev/null); do
        [ "$(xdotool getwindowname "$wi_w" 2>/dev/null)" = "$1" ] && echo "$wi_w"
    done
}

# forward TITLE: a window of the client of that title in front, with the
# keyboard; false when none is there or would come.
forward() {
    for fw_id in $(window_ids "$1"); do
        timeout 3 xdotool windowactivate --sync "$fw_id" >/dev/null 2>&1 && return 0
    done
    return 1
}

# ours_in_front: the window in front is one of the client's.
ours_in_front() {
    oi_w=$(xdotool getactivewindow 2>/dev/null) || return 1
    [ "$(xdotool getwindowpid "$oi_w" 2>/dev/null)" = "$client" ]
}

# under_pointer ID: the pointer is over the window ID, or the frame the
# window manager put round it.
under_pointer() {
    eval "$(xdotool getmouselocation --shell 2>/dev/null)"
    [ -n "${WINDOW:-}" ] || return 1
    [ "$WINDOW" = "$1" ] && return 0
    up_parent=$(xwininfo -tree -id "$1" 2>/dev/null | sed -n 's/.*Parent window id: \(0x[0-9a-fA-F]*\).*/\1/p')
    [ -n "$up_parent" ] && [ "$WINDOW" = "$((up_parent))" ]
}

# click_at TITLE X Y BUTTON CLICKS: one of the windows of that title brought
# forward, the one the point is on (a popup menu is in front already), then
# the clicks; none where the pointer is not over that window.
click_at() {
    if [ "$1" != "(menu)" ]; then
        ca_on=
        for ca_id in $(window_ids "$1"); do
            timeout 3 xdotool windowactivate --sync "$ca_id" >/dev/null 2>&1
            xdotool mousemove "$2" "$3"
            under_pointer "$ca_id" && { ca_on=1; break; }
        done
        [ -n "$ca_on" ] || { did "($2 $3 is not on \"$1\" but on window ${WINDOW:-none})"; return; }
    else
        xdotool mousemove "$2" "$3"
    fi
    xdotool click --repeat "$5" --delay 80 "$4"
}

keys="Tab shift+Tab Return Escape space Up Down Left Right Page_Up Page_Down Home End BackSpace Delete
      ctrl+a ctrl+c ctrl+v ctrl+n ctrl+t ctrl+d ctrl+u ctrl+g ctrl+r ctrl+f ctrl+s ctrl+e ctrl+1 ctrl+2 ctrl+3
      alt+f alt+e alt+v alt+h F1 F5 shift+F10 Menu"
set -- $keys
key_count=$#
texts="hello|walk|café über www.example.org|12|中文 ok|x|a@b.c|http://example.org/x y"
text_count=$(printf '%s' "$texts" | tr '|' '\n' | wc -l)
text_count=$((text_count + 1))

# nth N WORDS...: the N-th (from 0) of the words.
nth() {
    nth_i=$1
    shift
    shift "$nth_i"
    echo "$1"
}

# Bob, over curl: $bob is his session while logged in.
bob=
bob_in() {
    [ -n "$bob" ] && return 0
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login over curl gave no token"
    bob_joined=
}
bob_acts() {
    next_pick 6
    case $pick in
    0)
        if [ -n "$bob" ]; then
            post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
            bob=
            did "bob logs out on the web"
        else
            bob_in
            did "bob logs in on the web"
        fi
        ;;
    1 | 2)
        bob_in
        post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=walk%20message%20$step" >/dev/null
        did "bob sends ann \"walk message $step\""
        ;;
    3)
        bob_in
        next_pick 3
        post "v1=2.6b&tok=$bob&cmd=cmd_set_state_new&cmd_set_state_new=$pick&idle_time=300" >/dev/null
        did "bob's state becomes $pick"
        ;;
    *)
        bob_in
        if [ -z "$bob_joined" ]; then
            post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$room&first_time=1" >/dev/null
            bob_joined=1
        fi
        post "v1=2.6b&tok=$bob&cmd=cmd_chat_say&gid=$room&message=line+$step&sendto=0_0&is_chat_listening=1" >/dev/null
        did "bob says \"line $step\" in Tea Room"
        ;;
    esac
}

# The tray icon: the one icon in trayer's panel.
tray_click() {
    tc_panel=$(find_windows --onlyvisible --class trayer 2>/dev/null | head -n 1)
    [ -n "$tc_panel" ] || { did "(no tray panel)"; return; }
    eval "$(xdotool getwindowgeometry --shell "$tc_panel")"
    next_pick 2
    tc_button=$((pick * 2 + 1))
    did "tray icon, button $tc_button"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$tc_button"
}

# The modal box that takes the input, from the last report ("" when none).
modal_now() { awk -F '\t' '$1 == "modal" { print $2 "\t" $3; exit }' "$report.last"; }

# way_out TITLE: Escape, then each push button of the modal box in turn
# (those that answer no first) until it goes; the walk fails when it stays.
way_out() {
    wo_title=$1
    forward "$wo_title"
    did "way out of \"$wo_title\": Escape"
    xdotool key Escape
    settle
    check_client
    [ "$(modal_now | cut -f1)" = "$wo_title" ] || return 0
    awk -F '\t' -v t="$wo_title" '$1 == "widget" && $2 == t && $4 ~ /Button/ { print $6 "\t" $5 }' "$report.last" |
        awk -F '\t' '{ c = tolower($1); k = c ~ /cancel|close|^no$/ ? 0 : c ~ /^ok$|yes/ ? 1 : 2; print k "\t" $0 }' |
        LC_ALL=C sort -s -k1,1n | cut -f2- >"$shots/buttons"
    while IFS='	' read -r wo_caption wo_rect; do
        set -- $wo_rect
        forward "$wo_title"
        did "way out of \"$wo_title\": button \"$wo_caption\""
        xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
        settle
        check_client
        [ "$(modal_now | cut -f1)" = "$wo_title" ] || return 0
    done <"$shots/buttons"
    shot "$shots/stuck.png"
    fail "the modal box \"$wo_title\" stays after Escape and each of its buttons ($(cut -f1 "$shots/buttons" | tr '\n' ',' | sed 's/,$//'))"
}

modal_seen=
modal_n=
relog_n=0
relog_failed=0
walk_start=$(now_ms)
end_at=$((walk_start + seconds * 1000))
while [ "$(now_ms)" -lt "$end_at" ]; do
    check_client
    settle
    check_client
    # The same modal box through twelve actions: the walk looks for its way out.
    modal=$(modal_now)
    if [ -n "$modal" ] && [ "$modal" = "$modal_seen" ]; then modal_n=$((modal_n + 1)); else modal_n=0; fi
    modal_seen=$modal
    if [ "$modal_n" -ge 12 ]; then
        way_out "$(echo "$modal" | cut -f1)"
        modal_seen=
        continue
    fi
    modal_title=$(echo "$modal" | cut -f1)
    # A file or print box leads outside the client's folders: closed.
    case $(echo "$modal" | cut -f2) in
    QFileDialog | QPrintDialog | QPrintPreviewDialog | QPageSetupDialog)
        forward "$modal_title"
        did "Escape closes \"$modal_title\""
        xdotool key Escape
        continue
        ;;
    esac
    # Logged out from elsewhere or by an answer: ann logs in again, unless
    # three logins in a row did not get in (the walk changed the password
    # or the server), when the walk goes on in the login window.
    if [ "$relog_failed" -lt 3 ] && ! grep -q '^window	Kestrum - Ann	' "$report.last" && [ -z "$modal" ] &&
        lw=$(window_ids "Kestrum Login" | head -n 1) && [ -n "$lw" ]; then
        relog_n=$((relog_n + 1))
        did "ann logs in again"
        if try_password "$lw" 20; then relog_failed=0; else
            relog_failed=$((relog_failed + 1))
            did "(the login did not reach the main window)"
        fi
        continue
    fi
    next_pick 100
    if [ "$pick" -lt 10 ]; then
        bob_acts
    elif [ "$pick" -lt 32 ]; then
        kind=key
        [ "$pick" -ge 25 ] && kind=text
        # Into the modal box when there is one, else the window in front.
        if [ -n "$modal" ]; then forward "$modal_title"
        elif ! ours_in_front; then
            first=$(awk -F '\t' '$1 == "window" && $2 != "" { print $2 }' "$report.last" | LC_ALL=C sort | head -n 1)
            [ -n "$first" ] && forward "$first"
        fi
        if ! ours_in_front; then
            did "(no window of the client in front for a $kind)"
        elif [ "$kind" = key ]; then
            next_pick "$key_count"
            k=$(nth "$pick" $keys)
            did "key $k in \"$(xdotool getactivewindow getwindowname 2>/dev/null)\""
            xdotool key "$k"
        else
            next_pick "$text_count"
            t=$(printf '%s' "$texts" | cut -d'|' -f$((pick + 1)))
            did "type \"$t\" in \"$(xdotool getactivewindow getwindowname 2>/dev/null)\""
            xdotool type --delay 20 "$t"
        fi
    elif [ "$pick" -lt 36 ]; then
        if [ -n "$modal" ]; then did "(tray passed over: a modal box)"; else tray_click; fi
    elif [ "$pick" -lt 40 ]; then
        awk -F '\t' '$1 == "window" && $2 != "" { print $2 }' "$report.last" | LC_ALL=C sort -u >"$shots/titles"
        n=$(wc -l <"$shots/titles")
        if [ "$n" -gt 0 ]; then
            next_pick "$n"
            t=$(sed -n "$((pick + 1))p" "$shots/titles")
            did "bring \"$t\" forward"
            forward "$t" || did "(\"$t\" would not come forward)"
        fi
    else
        candidates "$modal_title" >"$shots/candidates"
        n=$(wc -l <"$shots/candidates")
        if [ "$n" -eq 0 ]; then
            did "(nothing to click)"
            continue
        fi
        next_pick "$n"
        IFS='	' read -r c_kind c_title c_at c_what <<EOF
$(sed -n "$((pick + 1))p" "$shots/candidates")
EOF
        button=1
        clicks=1
        if [ "$c_kind" = row ]; then
            next_pick 4
            case $pick in 2) clicks=2 ;; 3) button=3 ;; esac
        fi
        did "$c_kind \"$c_title\" $c_what at $c_at (button $button x$clicks)"
        # shellcheck disable=SC2086
        click_at "$c_title" $c_at "$button" "$clicks"
    fi
done
settle
check_client
did "(the walk's time is over)"
shot "$shots/end.png"
echo "random walk: seed $seed, $step actions in $seconds s, $relog_n logins again, $restarts new starts"
[ -n "$bob" ] && post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
# The end of the session: each question the client asks then (a message
# not sent, one for each window) is answered by its first button that does
# not cancel the end. The client must end within 10 s of SIGTERM or of the
# last answer, with no question left.
kill -TERM "$client"
quiet=0
while kill -0 "$client" 2>/dev/null; do
    quiet=$((quiet + 1))
    if [ $((quiet % 10)) -eq 0 ] && walk_report && q_title=$(modal_now | cut -f1) && [ -n "$q_title" ]; then
        q_at=$(awk -F '\t' -v t="$q_title" '$1 == "widget" && $2 == t && $4 ~ /Button/ && $6 != "" &&
                                           tolower($6) !~ /cancel/ { print $5 "\t" $6; exit }' "$report.last")
        [ -n "$q_at" ] || fail "the question \"$q_title\" at the end has no button that ends"
        did "answer \"$q_title\" at the end: $(echo "$q_at" | cut -f2)"
        set -- $(echo "$q_at" | cut -f1)
        forward "$q_title"
        xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
        quiet=0
    fi
    [ "$quiet" -ge 100 ] && { shot "$shots/no-end.png"; fail "the client did not end on SIGTERM, with no question shown"; }
    # A poll that answers the questions of the client's end as they come:
    # its count starts again after each answer, as wait_for's does not.
    sleep 0.1
done
wait "$client"
status=$?
client_reaped=1
[ -z "$(sanitizer_lines)" ] || fail "a sanitizer reported at the end: $(sanitizer_lines | head -n 1)"
[ "$status" -eq 0 ] || fail "the client ended on SIGTERM with status $status"
kill "$TRAYER_PID" 2>/dev/null
stop_openbox
exit 0
