# Shell functions of the e2e runs, sourced by a test's script on a display
# of its own (display.sh): a window manager, bounded waits on files and windows, shots.
# Every wait polls for its event and gives up after its limit.

# fail MESSAGE: ends the run with the message on standard error.
fail() {
    echo "e2e: $*" >&2
    [ -n "${own_display:-}" ] && kill "$own_display" 2>/dev/null
    exit 1
}

# wait_for LIMIT_TENTHS COMMAND...: runs the command every tenth of a second
# until it succeeds; false after the limit; $waited is the tenths it took.
# Its counts are its own: a command that waits in turn (a report) leaves them.
wait_for() {
    local wf_limit=$1 wf_n=0
    shift
    until "$@" >/dev/null 2>&1; do
        wf_n=$((wf_n + 1))
        waited=$wf_n
        [ "$wf_n" -ge "$wf_limit" ] && return 1
        # The one pause of the polls: every wait of the runs comes through here.
        sleep 0.1
    done
    waited=$wf_n
    return 0
}

# start_openbox LOG: openbox, once it has taken the screen and waits on its
# events; false when it did not within 10 s or ended first. Its check window
# on the root window comes too early: openbox 3.6 then still manages the
# windows already there, and an event it reads meanwhile (a panel's
# MapRequest) stays in a queue of its own that its wait does not look at,
# until some other event comes (a panel unmapped for good). The command of
# --startup runs once that start is over, just before its wait.
start_openbox() {
    rm -f "$1.ready"
    openbox --sm-disable --startup "touch '$1.ready'" >"$1" 2>&1 &
    WM_PID=$!
    if ! wait_for 100 openbox_started "$1" || [ ! -e "$1.ready" ]; then
        stop_openbox
        return 1
    fi
}

# openbox_started LOG: true once openbox has started or has ended.
openbox_started() { [ -e "$1.ready" ] || ! kill -0 "$WM_PID" 2>/dev/null; }

# start_xvfb SIZE DIR: an Xvfb on a free display number (SIZE like
# 800x600x24), once it answers there; $xserver is its process and DISPLAY is
# set; its number goes to DIR/display, its messages to DIR/xvfb.err. Xvfb
# picks the number itself (-displayfd) and writes it once it listens. Starts
# side by side are taken one at a time under a lock, which Xvfb must not
# inherit (it would hold it for its whole run), and a number that does not
# answer is dropped and another one started, at most five times. No reset
# when the last client leaves: the check's own client leaving would reset
# the server just as the window manager connects. A first key is pressed
# there before any client connects: the server's first key through the test
# extension (xdotool's) gives the keyboard that device's map, which every
# client hears of as a new map; openbox then drops its key grabs and makes
# them again, and a run's key that came between (Alt+F4) went to the window
# under it instead. Pressed here, no client holds a grab or waits for keys.
start_xvfb() {
    tries=0
    while [ "$tries" -lt 5 ]; do
        tries=$((tries + 1))
        exec 9>"/tmp/kestrum-e2e-xvfb-$(id -u).lock"
        flock -w 60 9
        Xvfb -displayfd 1 -screen 0 "$1" -dpi 96 -nolisten tcp -noreset >"$2/display" 2>"$2/xvfb.err" 9>&- &
        xserver=$!
        if wait_for 100 grep -q '^[0-9][0-9]*$' "$2/display"; then
            DISPLAY=":$(head -n 1 "$2/display")"
            export DISPLAY
            if wait_for 50 xprop -root _NET_SUPPORTED && xdotool key shift; then
                exec 9>&-
                return 0
            fi
        fi
        exec 9>&-
        kill "$xserver" 2>/dev/null
        wait "$xserver" 2>/dev/null
    done
    return 1
}

# start_own_display SIZE SHOTS: start_xvfb with openbox on the display;
# ended by stop_openbox or fail.
start_own_display() {
    start_xvfb "$1" "$2" || fail "no Xvfb answered on a display of its own (see $2/xvfb.err)"
    own_display=$xserver
    start_openbox "$2/openbox.log" || fail "openbox did not take the display (see $2/openbox.log)"
}

# begin_session PROGRAM_FOLDER DATA_HOME SHOTS: the script's arguments as
# program, data and shots, the shots folder made, openbox started on the
# display the run was given (display.sh).
begin_session() {
    program=$1
    data=$2
    shots=$3
    mkdir -p "$shots"
    start_openbox "$shots/openbox.log" || fail "openbox did not take the display $DISPLAY (see $shots/openbox.log)"
}

# key_in WIN KEY...: WIN brought forward, then the keys pressed as the
# keyboard presses them. xdotool's --window aims keys at a window apart from
# the keyboard: when a key made that window go (Ctrl+L logging out), the
# key's release was sent to the window alone, the server still held the key
# down, and the next press of it was taken as held and never delivered (an
# "l" lost from the next search typed).
key_in() {
    ki_win=$1
    shift
    xdotool windowactivate --sync "$ki_win"
    xdotool key "$@"
}

# start_trayer ALIGN: trayer as the tray host along the top edge (ALIGN left
# or right), once it shows; $TRAYER_PID is its process.
start_trayer() {
    trayer --edge top --align "$1" --widthtype request --height 24 --SetDockType true \
        --transparent false --tint 0xffffff >"$shots/trayer.log" 2>&1 &
    TRAYER_PID=$!
    wait_for 100 sh -c 'xdotool search --onlyvisible --class trayer | grep -q .' || {
        # What it said and whether it still runs tell a slow start from a failed one.
        # And which of its windows exist unmapped, and where it waits, tell a
        # panel not mapped from a start that hung before making one.
        if kill -0 "$TRAYER_PID" 2>/dev/null; then
            t_state="still running in $(cat "/proc/$TRAYER_PID/wchan" 2>/dev/null), no window shown"
            for t_w in $(find_windows --class trayer 2>/dev/null); do
                t_state="$t_state; window $t_w $(xwininfo -id "$t_w" 2>/dev/null | grep -o 'Map State: .*')"
            done
        else wait "$TRAYER_PID"; t_state="ended with status $?"; fi
        fail "trayer did not start ($t_state): $(tr '\n' ' ' <"$shots/trayer.log")"
    }
}

# term_client PID: SIGTERM to the client, at most 10 s for it to end; sets
# $status to its status and $tenths to the tenths of a second it took.
term_client() {
    kill -TERM "$1"
    wait_end "$1" 100 "the client did not end on SIGTERM"
}

# wait_end PID TENTHS WHY: waits at most TENTHS tenths of a second for PID to
# end, else fails with WHY; sets $status to its status and $tenths to the time taken.
wait_end() {
    wait_for "$2" pid_gone "$1" || fail "$3"
    tenths=$waited
    wait "$1"
    status=$?
}

# pid_gone PID: true when the process PID has ended.
pid_gone() { ! kill -0 "$1" 2>/dev/null; }

# end_client PID: term_client, then openbox stopped; the script ends with
# the client's status.
end_client() {
    term_client "$1"
    stop_openbox
    exit "$status"
}

stop_openbox() {
    [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
    WM_PID=
    [ -n "${own_display:-}" ] && kill "$own_display" 2>/dev/null
    own_display=
}

# visible_window NAME TENTHS: the id of the mapped window of that exact
# title, looked for every tenth of a second up to the limit; nothing when
# none came (each look a find_windows).
visible_window() {
    wait_for "$2" window_now "$1" && echo "$vw_id"
}

# main_window NAME LIMIT: as visible_window, the main window of that title,
# not the quick window beside it that has the same title (it alone skips the
# task bar and stays above); either may map first.
main_window() {
    wait_for "$2" main_now "$1" && echo "$vw_id"
}

main_now() {
    vw_id=""
    for mw in $(find_windows --onlyvisible --name "^$1\$" 2>/dev/null); do
        is_quick "$mw" || { vw_id=$mw; return 0; }
    done
    return 1
}

# is_quick WIN: true when WIN skips the task bar and stays above, as the
# quick window alone of the two of one title does.
is_quick() {
    case "$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)" in
    *_NET_WM_STATE_SKIP_TASKBAR*_NET_WM_STATE_ABOVE* | *_NET_WM_STATE_ABOVE*_NET_WM_STATE_SKIP_TASKBAR*) return 0 ;;
    esac
    return 1
}

# quick_window_took_focus TITLE: true once the quick window (TITLE, as the
# main window's), when the login that just ended showed it on top and so
# asked it active, has mapped and the focus has gone past the main window,
# which the login made active first; at once when it did not show so, or
# the client keeps no log. Keys sent to the main window after a login went
# to the quick window when its activation came between the main window's
# and the key. What takes the focus then is the quick window, or a window
# that came after it (a chat room the login opened).
quick_window_took_focus() {
    [ -n "${log:-}" ] && [ -f "$log" ] || return 0
    awk '/:DEBUG:Login Beginning$/ { q = 0 } /:DEBUG:MakeTopMost\(DToolWindow\)$/ { q = 1 } END { exit !q }' \
        "$log" || return 0
    wait_for 100 quick_focus_now "$1"
}

quick_focus_now() {
    quick_now "$1" || return 1
    qf_active=$(xdotool getactivewindow 2>/dev/null) || return 1
    [ "$qf_active" != "$main" ] || return 1
    qf_name=$(xdotool getwindowname "$qf_active" 2>/dev/null) || return 1
    [ -n "$qf_name" ] && [ "$qf_name" != "Kestrum Login" ]
}

# quick_now NAME: true when the quick window of that title is mapped.
quick_now() {
    for qn in $(find_windows --onlyvisible --name "^$1\$" 2>/dev/null); do
        is_quick "$qn" && return 0
    done
    return 1
}

# window_now NAME: true when a mapped window has that exact title; $vw_id is its id.
window_now() {
    vw_id=$(find_windows --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$vw_id" ]
}

# find_windows ARGS: the ids of `xdotool search ARGS`, from a search that
# went through; false when it found none. A window that goes while a search
# walks the windows (a tooltip, a frame the window manager drops) ends that
# search with BadWindow, having printed some of the ids or none: taken as
# they stand, an open window looked missing (a run failed on "did not become
# the active window"), or closed. Such a search is made again, at most ten
# times; then the status is 2 and the error goes to stderr.
find_windows() {
    fw_n=0
    while :; do
        fw_out=$(xdotool search "$@" 2>&1)
        # Ids alone, or nothing: the search went through.
        case $fw_out in *[!0-9[:space:]]*) ;; *) break ;; esac
        fw_n=$((fw_n + 1))
        [ "$fw_n" -ge 10 ] && { printf '%s\n' "$fw_out" >&2; return 2; }
    done
    [ -n "$fw_out" ] || return 1
    printf '%s\n' "$fw_out"
}

# window_gone PATTERN [ID]: true when no mapped window has a title that the
# pattern matches (with ID, none of them is ID), by a search that went
# through (find_windows).
window_gone() {
    wg_out=$(find_windows --onlyvisible --name "$1" 2>/dev/null)
    [ $? -eq 2 ] && return 1
    if [ -n "${2:-}" ]; then
        ! printf '%s\n' "$wg_out" | grep -qx "$2"
    else
        [ -z "$wg_out" ]
    fi
}

# window_named NAME: the id of the mapped window of that exact title, after
# at most 20 seconds.
window_named() {
    visible_window "$1" 200
}

# accept_licence NAME WHY: the window "NAME License" shot as SHOTS/1-license.png
# and accepted with Enter (Yes); the run fails with WHY when it does not show.
accept_licence() {
    win=$(window_named "$1 License")
    [ -n "$win" ] || fail "no window \"$1 License\" ($2)"
    shot "$shots/1-license.png"
    xdotool windowactivate --sync "$win"
    xdotool key Return
}

# type_install_folder NAME FOLDER: the window "NAME Installation" shot as
# SHOTS/2-install.png, FOLDER typed into its folder field (Enter then installs).
type_install_folder() {
    win=$(window_named "$1 Installation")
    [ -n "$win" ] || fail "no window \"$1 Installation\" after Yes"
    settled_shot "$shots/2-install.png"
    xdotool windowactivate --sync "$win"
    # The folder field: right of "Install To:", below the 73-pixel top panel
    # (a package's set-up runs no report hook).
    xdotool mousemove --window "$win" 200 94 click 1
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
}

# show_probe COMMAND TITLE: "mivra-probe COMMAND" in the background, its
# output in SHOTS/probe.out and probe.err and its status in probe.status;
# $win is the id of its window of that title.
show_probe() {
    rm -f "$shots/probe.status"
    (
        XDG_DATA_HOME=$data timeout 60 "$program/mivra-probe" "$1" >"$shots/probe.out" 2>"$shots/probe.err"
        echo $? >"$shots/probe.status"
    ) &
    win=$(window_named "$2")
    [ -n "$win" ] || fail "no window \"$2\" (see $shots/probe.err)"
}

# try_password WIN SECONDS: annpw replaces the password field of the login
# window WIN (a triple click where the report shows the field) and Return
# logs in; true when the main window "Kestrum - Ann" shows within SECONDS,
# then $main is its id.
try_password() {
    replace_password "$1" annpw
    xdotool key Return
    main=$(main_window 'Kestrum - Ann' $(($2 * 10)))
    [ -n "$main" ] || return 1
    quick_window_took_focus 'Kestrum - Ann' ||
        fail "the focus did not go past the main window to the quick window within 10 s of the login"
}

# replace_password WIN PASSWORD: PASSWORD typed over the password field of the
# login window WIN, after a triple click where the report shows the field.
replace_password() {
    xdotool windowactivate --sync "$1"
    if [ -n "${report:-}" ]; then
        widget_place "$(xdotool getwindowname "$1")" t_password
        # shellcheck disable=SC2086
        xdotool mousemove $widget_at click --repeat 3 1
    else
        # A client a package's set-up started runs no report hook: the
        # field's place at the window's first size.
        xdotool mousemove --window "$1" 280 55 click --repeat 3 1
    fi
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
}

# type_password WIN: try_password with 10 s, else the run fails.
type_password() {
    try_password "$1" 10 || fail "no window \"Kestrum - Ann\" within 10 s"
}

# widget_report: the clients started after it load the report hook
# (kestrum-widget-report.so), which writes their windows' widgets to
# $report.last at each report_now; $report is SHOTS/report.txt. The hook goes
# into the client alone: a client built with the address sanitizer needs the
# sanitizer's runtime first in its list of libraries, ahead of the hook, and
# the programs the run calls (xdotool, xprop), not built with it, would end
# at their start with the hook loaded.
widget_report() {
    report=$shots/report.txt
    export KESTRUM_WIDGET_REPORT=$report
    wr_asan=$(ldd "$program/MivraClient" 2>/dev/null | awk '$1 ~ /^libasan/ { print $3 }')
    client_preload="${wr_asan:+$wr_asan }$program/kestrum-widget-report.so"
    reports=0
}

# report_now: the hook's report of the windows shown now, in $report.last.
report_now() {
    reports=$((reports + 1))
    kill -USR2 "$client"
    wait_for 100 grep -q "^end	$reports\$" "$report.last" || fail "no report $reports from the client ($(report_state))"
}

# report_state: what tells a lost request from a late or a misnumbered
# report: whether the client runs, where its main thread waits and which
# signals it holds pending, blocked or caught (SIGUSR2 is bit 12 from the
# right, 0x800), and the numbers of the reports it wrote.
report_state() {
    if [ -r "/proc/$client/status" ]; then
        printf 'client in state %s, waiting in %s; ' "$(sed -n 's/^State:\t//p' "/proc/$client/status")" \
            "$(cat "/proc/$client/wchan" 2>/dev/null)"
        grep -E '^(SigPnd|ShdPnd|SigBlk|SigCgt):' "/proc/$client/status" | tr '\t\n' '  '
    else
        printf 'the client has ended; '
    fi
    printf 'last report %s, %s reports written' "$(sed -n 's/^end\t//p' "$report.last" 2>/dev/null)" \
        "$(grep -c '^end' "$report" 2>/dev/null)"
}

# start_client: MivraClient -dlog on the data folder ($client), its output
# in SHOTS/client.out and client.err, with the report hook (widget_report,
# for the places of the controls a run clicks), whose reports each client
# numbers from 1; $log is its dlog.txt.
start_client() {
    [ -n "${report:-}" ] || widget_report
    reports=0
    export XDG_RUNTIME_DIR=$data/run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    if [ -n "${client_preload:-}" ]; then
        LD_PRELOAD=$client_preload XDG_DATA_HOME=$data "$program/MivraClient" -dlog \
            >"$shots/client.out" 2>"$shots/client.err" &
    else
        XDG_DATA_HOME=$data "$program/MivraClient" -dlog >"$shots/client.out" 2>"$shots/client.err" &
    fi
    client=$!
    log=$data/Kestrum/dlog.txt
}

# open_login_window: start_client, then its login window ($win) once the
# server check has its answer.
open_login_window() {
    start_client
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"
    wait_for 100 awk '/Fetching server information/ { asked = 1 } asked && /CheckLanguageList\(/ { done = 1 }
                      END { exit !done }' "$log" || fail "the server check got no answer"
}

# certificate_question: start_client on a secure port whose certificate the
# client does not trust yet; $box is its question, made the active window.
certificate_question() {
    start_client
    box=$(visible_window 'Accept Certificate[?]' 200)
    [ -n "$box" ] || fail "no certificate question within 20 s (see $shots/client.err)"
    xdotool windowactivate --sync "$box"
}

# ann_types_login: the login window after the certificate's answer ($win):
# ann's name, Tab, her password and Return typed into it.
ann_types_login() {
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || fail "no login window after the answer"
    xdotool windowactivate --sync "$win"
    xdotool type --delay 20 ann
    xdotool key Tab
    xdotool type --delay 20 annpw
    xdotool key Return
}

# ann_logs_in: the login window ($win, $log, $client as open_login_window
# leaves them) logs ann in with her password, up to the end of the login.
ann_logs_in() {
    open_login_window
    xdotool windowactivate --sync "$win"
    xdotool type --delay 20 ann
    xdotool key Tab
    type_password "$win"
    wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
}

# post BODY: the body posted to the server on $port; its reply on standard output.
post() { curl -s -m 10 --http0.9 -d "$1" "http://127.0.0.1:$port/"; }

# login USER PASSWORD: a login over curl; its session token (the fifth
# field of the reply's user_data line) on standard output.
login() { post "r_login=1&user=$1&pass=$2&v1=2.6b" | sed -n 's/^user_data \([^:]*:\)\{4\}\([^:]*\).*/\2/p'; }

# ann_logs_in_with_bob [REQUEST]: bob is put on ann's list over curl (and
# the request, when given, sent in her name), then ann logs in through the
# login window ($main, $log as open_login_window and type_password leave
# them) and bob reaches her offline list.
ann_logs_in_with_bob() {
    tok=$(login ann annpw)
    [ -n "$tok" ] || fail "ann's login over curl gave no token"
    post "v1=2.6b&tok=$tok&u_friends_add=1&uid=2&hid=1&display=Bob" | grep -q "result success" ||
        fail "bob was not added"
    [ -z "${1:-}" ] || post "v1=2.6b&tok=$tok&$1" >/dev/null
    post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
    open_login_window
    xdotool windowactivate --sync "$win"
    xdotool type --delay 20 ann
    xdotool key Tab
    type_password "$win"
    wait_for 100 grep -q "putting 1 friends in offline" "$log" || fail "bob did not reach the offline list"
    show_friends_tab
    wait_maximized "$main"
    wait_for 100 main_settled "$main" ||
        { shot "$shots/not-settled.png"; fail "the main window did not fill the work area: $(xprop -root _NET_WORKAREA), $(xdotool getwindowgeometry --shell "$main" | tr '\n' ' ')"; }
    # The main window's place on the screen, for the tests' colour checks.
    xdotool getwindowgeometry --shell "$main" >"$shots/main.geometry"
}

# main_settled WIN: the main window WIN spans the work area's width, and the
# quick-message window has docked at the screen's edge and narrowed the work
# area (unless the run turned it off: no_quick_window=1). The quick window
# docks after the main window is maximized, and the window manager then sizes
# the main window again: a shot or a click before that met the wider layout.
main_settled() {
    set -- "$1" $(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
    ms_screen=$(xwininfo -root | sed -n 's/.*Width: *//p')
    [ "${no_quick_window:-0}" = 1 ] || [ "$4" -lt "$ms_screen" ] || return 1
    ms_geometry=$(xdotool getwindowgeometry --shell "$1")
    ms_x=$(echo "$ms_geometry" | sed -n 's/^X=//p')
    ms_w=$(echo "$ms_geometry" | sed -n 's/^WIDTH=//p')
    [ "$ms_x" -eq "$2" ] && [ "$ms_w" -eq "$4" ]
}

# wait_maximized WIN: once the window manager has WIN, a main window,
# maximized (at most 10 s). A main window shows at its normal place first,
# a quarter of the screen, and the runs click at screen places of the
# maximized window's layout: a click there before met the desktop.
wait_maximized() {
    wait_for 100 sh -c "xprop -id $1 _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT" ||
        { shot "$shots/not-maximized.png"; fail "the main window was not maximized: $(xprop -id "$1" _NET_WM_STATE)"; }
}

# log_out_by_keys WIN: Ctrl+L in the main window WIN once it holds the
# client's focus (keys_to; needs widget_report before the client starts);
# $win is the login window then.
log_out_by_keys() {
    keys_to "$1" "$(xdotool getwindowname "$1")" ctrl+l
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || { shot "$shots/no-login.png"; fail "no login window within 10 s of Ctrl+L"; }
}

# ann_logs_out_and_lists FILE: the main window ($main) logs out with Ctrl+L
# ($win becomes the login window); ann's messages as the server lists them
# then go to FILE over curl.
ann_logs_out_and_lists() {
    key_in "$main" ctrl+l
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || fail "no login window within 10 s of the logout"
    tok=$(login ann annpw)
    [ -n "$tok" ] || fail "ann's login over curl gave no token"
    post "v1=2.6b&tok=$tok&cmd=cmd_all_messages&mid_from=1" >"$1"
    post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
}

# confirm_buttons: the question box's buttons as the client ($log) laid
# them out last, one a line: "X Y WIDTH HEIGHT CAPTION" in the box's own
# coordinates, left to right.
confirm_buttons() {
    grep -o 'Confirm buttons:.*' "$log" | tail -n 1 | sed 's/^Confirm buttons://' |
        sed 's/ \[\([^]]*\)\] \([0-9]*\),\([0-9]*\) \([0-9]*\)x\([0-9]*\)/\2 \3 \4 \5 \1\n/g' |
        sed '/^$/d' | sort -n -k1,1
}

# confirm_order: the captions of the question box's buttons, left to right.
confirm_order() { confirm_buttons | cut -d' ' -f5- | tr '\n' ' ' | sed 's/ $//'; }

# press_confirm WIN CAPTION: a click in the middle of the button of that
# caption in the question box WIN; the run fails when it has none.
press_confirm() {
    at=$(confirm_buttons | awk -v c="$2" '{ t = $5; for (i = 6; i <= NF; i++) t = t " " $i }
                                        t == c { print $1 + int($3 / 2), $2 + int($4 / 2); exit }')
    [ -n "$at" ] || fail "the question box has no button \"$2\" ($(confirm_order))"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$1" $at click 1
}

# screen ARGS...: kestrum-screen (the test's, else the program folder's):
# the screen's sum or a shot, for a fraction of what ImageMagick's import
# costs, which the runs' looks at the screen spent most of their time in.
screen() { "${KESTRUM_SCREEN:-$program/kestrum-screen}" "$@"; }

# shot FILE: the whole screen as a PNG; the path goes to standard output.
shot() {
    mkdir -p "$(dirname "$1")"
    screen shot "$1" || fail "could not take $1"
    echo "screenshot: $1"
}

# settled_shot FILE: shot, once the screen's picture stopped changing (two
# captures a tenth of a second apart alike, at most 5 s): a window drawn
# after the state a run waited for (a list filled, a menu mapped) is in the
# picture whole. A caret blinks slower than that. A screen still changing
# then is shot as it is, with a note: the run's checks are not the picture's.
settled_shot() {
    screen_settled || echo "e2e: the screen still changed at $1" >&2
    shot "$1"
}

# screen_settled: true once the screen's picture stopped changing (two
# captures a tenth of a second apart alike, at most 5 s): a window laid out
# and drawn whole before a click at its places.
screen_settled() {
    ss_last=
    wait_for 50 screen_still
}

# screen_still: true when the screen shows what it showed at the last call.
screen_still() {
    ss_prev=$ss_last
    ss_last=$(screen sum)
    [ "$ss_last" = "$ss_prev" ]
}

# item_place TITLE TEXT: $item_at is "X Y" on the screen, the middle of the
# entry of a menu bar or the tab in the window TITLE whose caption begins
# with TEXT, as a report shows it now.
item_place() {
    report_now
    ip_rect=$(awk -F '\t' -v t="$1" -v n="$2" '$1 == "item" && $2 == t && index($3, n) == 1 { print $4; exit }' \
        "$report.last")
    [ -n "$ip_rect" ] || { shot "$shots/no-item.png"; fail "\"$1\" shows no entry or tab \"$2\""; }
    set -- $ip_rect
    item_at="$(($1 + $3 / 2)) $(($2 + $4 / 2))"
}

# click_tab WIN TAB: a click on the tab of window WIN whose caption begins
# with TAB, where the report shows it, as a person picks a tab; true once a
# report shows that tab in front (at most 5 s).
click_tab() {
    ct_title=$(xdotool getwindowname "$1")
    item_place "$ct_title" "$2"
    # shellcheck disable=SC2086
    xdotool mousemove $item_at click 1
    exec 4>&2
    wait_for 50 tab_current "$ct_title" "$2"
}

# tab_current TITLE TAB: a report, true when it shows the tab TAB of the
# window TITLE in front; a report that does not come fails the run on the
# caller's standard error (fd 4).
tab_current() {
    report_now 2>&4
    awk -F '\t' -v t="$1" -v n="$2" '$1 == "item" && $2 == t && index($3, n) == 1 && $5 == "current" { f = 1 }
                                   END { exit !f }' "$report.last"
}

# show_friends_tab: the Friends tab of the main window ($main) in front; the
# saved window settings open the Messages tab at first.
show_friends_tab() {
    click_tab "$main" "Friends" || fail "the Friends tab did not come to the front"
}

# bob_sends_hello: with ann's Messages tab in front, bob logs in over curl
# and sends her "hello from bob", which must reach her online.
bob_sends_hello() {
    click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login gave no token"
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=hello%20from%20bob" >"$shots/send.txt"
    grep -q "message Sent to online user" "$shots/send.txt" ||
        fail "the send was not to an online user: $(cat "$shots/send.txt")"
}

# make_tea_room: ann makes the chat room "Tea Room" over curl (its reply in
# SHOTS/newchat.txt); $gid is the room's id.
make_tea_room() {
    tok=$(login ann annpw)
    [ -n "$tok" ] || fail "ann's login over curl gave no token"
    post "v1=2.6b&tok=$tok&cmd=r_newchat&gid=&title=Tea+Room" >"$shots/newchat.txt"
    gid=$(sed -n 's/^gid \([0-9][0-9]*\).*/\1/p' "$shots/newchat.txt" | head -n 1)
    [ -n "$gid" ] || fail "the new room's reply names no gid: $(head -c 300 "$shots/newchat.txt")"
    echo "room gid: $gid"
    post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
}

# open_tea_room [SHOT]: the Groups tab of the main window ($main) in front
# (shot to SHOT when given), the room's row and Enter open it; $room is its window.
open_tea_room() {
    click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
    [ -z "${1:-}" ] || shot "$1"
    click_list_row "$main" group_list 0
    xdotool key Return
    room=$(window_named "Chat Room - Tea Room")
    [ -n "$room" ] || fail "no window \"Chat Room - Tea Room\""
}

# garden_club_for USER PASSWORD: bob makes the discussion group "Garden Club"
# over curl and posts "Hello garden" and then "Zucchini harvest" (replies in
# SHOTS); USER subscribes. $gid is the group's id.
garden_club_for() {
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login over curl gave no token"
    post "v1=2.6b&tok=$bob&cmd=r_newgroup&gid=&title=Garden+Club&days=999" >"$shots/newgroup.txt"
    gid=$(sed -n 's/^gid \([0-9][0-9]*\).*/\1/p' "$shots/newgroup.txt" | head -n 1)
    [ -n "$gid" ] || fail "the new group's reply names no gid: $(head -c 300 "$shots/newgroup.txt")"
    echo "group gid: $gid"
    post "v1=2.6b&tok=$bob&cmd=r_post&gid=$gid&item=0&subject=Hello+garden&message=First+post" >"$shots/post1.txt"
    post "v1=2.6b&tok=$bob&cmd=r_post&gid=$gid&item=0&subject=Zucchini+harvest&message=zucchini+everywhere" \
        >"$shots/post2.txt"
    post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
    local reader
    reader=$(login "$1" "$2")
    [ -n "$reader" ] || fail "$1's login over curl gave no token"
    post "v1=2.6b&tok=$reader&cmd=cmd_subscribe_groups&c_i_0=on&c_hid_0=1&c_gid_0=$gid" >"$shots/subscribe.txt"
    post "v1=2.6b&tok=$reader&cmd=cmd_logout" >/dev/null
}

garden_club_for_ann() { garden_club_for ann annpw; }

# ann_with_bob_club_and_room: made over curl before the client starts, as
# their users would: bob on ann's list with talks shown, the discussion
# "Garden Club" (garden_club_for_ann) and the chat room "Tea Room", whose id
# is $gid.
ann_with_bob_club_and_room() {
    tok=$(login ann annpw)
    [ -n "$tok" ] || fail "ann's login over curl gave no token"
    post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=show_talk_feature&c_value_1=true" >/dev/null
    post "v1=2.6b&tok=$tok&u_friends_add=1&uid=2&hid=1&display=Bob" | grep -q "result success" || fail "bob was not added"
    post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
    garden_club_for_ann
    make_tea_room
}

# open_garden_club: from the Groups tab of the main window ($main) a double
# click opens "Discussion - Garden Club" ($disc), which counts both articles.
open_garden_club() {
    click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
    nth_row_place "$(xdotool getwindowname "$main")" group_list 0
    # shellcheck disable=SC2086
    xdotool mousemove $row_at click --repeat 2 --delay 80 1
    disc=$(window_named "Discussion - Garden Club")
    [ -n "$disc" ] || fail "no window \"Discussion - Garden Club\""
    wait_for 100 grep -q "DISCUSSION EXAMPLE:Count {2 Items (2 unread)}" "$log" || fail "the tree did not count both articles"
}

# open_members_window: from the discussion window ($disc) Ctrl+B opens
# "Members of Garden Club" ($members), once it has loaded its members.
open_members_window() {
    xdotool windowactivate --sync "$disc"
    xdotool key ctrl+b
    members=$(window_named "Members of Garden Club")
    [ -n "$members" ] || fail "no window \"Members of Garden Club\""
    wait_for 100 grep -q "GROUP_MEMBERS:loaded [1-9]" "$log" || fail "the members window loaded no members"
}

# save_members_and_end: Alt+S in the members window ($members) saves, the
# client and the window manager end, and the group's ($gid) members as alice
# reads them over curl go to SHOTS/members.txt; the script ends with the
# client's status.
save_members_and_end() {
    xdotool windowactivate --sync "$members"
    xdotool key alt+s
    wait_for 100 grep -q "GROUP_MEMBERS:saved" "$log" || fail "the save got no success"
    term_client "$client"
    stop_openbox
    alice=$(login alice alicepw)
    post "v1=2.6b&tok=$alice&cmd=r_members&gid=$gid" >"$shots/members.txt"
    post "v1=2.6b&tok=$alice&cmd=cmd_logout" >/dev/null
    exit "$status"
}

# row_place TITLE LIST ROW: $row_at is "X Y" on the screen, in the first
# row beginning with ROW in the list LIST (the last part of its path) of the
# window TITLE, at its middle height, near its text's start (a menu opened
# there has the room to open right of the point), once a report shows it in sight (at most 5 s; needs
# widget_report before the client starts). Taken where the list stands now:
# a fixed place of one layout met another row when a docked window stood
# at the other edge.
row_place() {
    [ -n "${report:-}" ] || fail "row_place needs the report hook (widget_report before the client starts)"
    exec 4>&2
    wait_for 50 row_now "$1" "$2" "$3" || {
        shot "$shots/no-row.png"
        fail "\"$1\" shows no row \"$3\" in $2; it shows: $(awk -F '\t' -v t="$1" '$1 == "row" && $2 == t { printf "[%s] ", $4 }' "$report.last")"
    }
    row_middle
}

# nth_row_place TITLE LIST N: $row_at as row_place gives it, for the N-th row
# (from 0) of the list LIST in the window TITLE, once a report shows it (at
# most 5 s).
nth_row_place() {
    exec 4>&2
    wait_for 50 nth_row_now "$1" "$2" "$3" || { shot "$shots/no-row.png"; fail "\"$1\" shows no row $3 in $2"; }
    row_middle
}

# nth_row_now TITLE LIST N: a report, true when it shows the row; $rp_at is its place.
nth_row_now() {
    report_now 2>&4
    rp_at=$(awk -F '\t' -v t="$1" -v w="$2" -v n="$3" '$1 == "row" && $2 == t {
                m = split($3, p, "/"); if (p[m] == w && i++ == n) { print $5; exit } }' "$report.last")
    [ -n "$rp_at" ]
}

# row_middle: $row_at from the row's place $rp_at, near its text's start.
row_middle() {
    set -- $rp_at
    rp_dx=$(($3 / 2))
    [ "$rp_dx" -gt 30 ] && rp_dx=30
    row_at="$(($1 + rp_dx)) $(($2 + $4 / 2))"
}

# widget_place TITLE WIDGET: $widget_at is "X Y" on the screen, the middle
# of the shown control whose path ends in WIDGET in the window TITLE, as a
# report shows it now (needs widget_report before the client starts).
widget_place() {
    report_now
    wp_rect=$(awk -F '\t' -v t="$1" -v w="$2" '$1 == "widget" && $2 == t && ($3 == w || substr($3, length($3) - length(w)) == "/" w) {
                  print $5; exit }' "$report.last")
    [ -n "$wp_rect" ] || { shot "$shots/no-widget.png"; fail "\"$1\" shows no control $2"; }
    set -- $wp_rect
    widget_at="$(($1 + $3 / 2)) $(($2 + $4 / 2))"
}

# click_widget WIN WIDGET [BUTTON]: a click (of BUTTON, else the left) in the
# middle of the control WIDGET of the window WIN, where a report shows it.
click_widget() {
    widget_place "$(xdotool getwindowname "$1")" "$2"
    # shellcheck disable=SC2086
    xdotool mousemove $widget_at click "${3:-1}"
}

# click_list_row WIN LIST N [BUTTON]: a click (of BUTTON, else the left) on the
# N-th row (from 0) of the list LIST in the window WIN (nth_row_place).
click_list_row() {
    nth_row_place "$(xdotool getwindowname "$1")" "$2" "$3"
    # shellcheck disable=SC2086
    xdotool mousemove $row_at click "${4:-1}"
}

# open_by_double_click TITLE LIST ROW WINDOW: a double click on the row
# beginning with ROW of the list LIST in the window TITLE (row_place), once
# that window holds the client's focus; $opened is the window WINDOW it
# opens (at most 10 s). The row's whole text as the report shows it is
# printed ("row clicked: TITLE: TEXT").
open_by_double_click() {
    activate "$(window_named "$1")" || fail "\"$1\" did not become the active window"
    focus_in "$1" 50 || fail "the client's focus did not come into \"$1\": $(grep '^focus' "$report.last")"
    row_place "$1" "$2" "$3"
    echo "row clicked: $1: $(awk -F '\t' -v t="$1" -v w="$2" -v n="$3" '$1 == "row" && $2 == t {
        m = split($3, p, "/"); if (p[m] == w && index($4, n) == 1) { print $4; exit } }' "$report.last")"
    # shellcheck disable=SC2086
    xdotool mousemove $row_at click --repeat 2 --delay 80 1
    opened=$(visible_window "$4" 100)
    [ -n "$opened" ] || { shot "$shots/not-opened.png"; fail "the double click on \"$3\" in \"$1\" brought no window \"$4\""; }
}

# row_now TITLE LIST ROW: a report, true when it shows the row; $rp_at is its place.
row_now() {
    report_now 2>&4
    rp_at=$(awk -F '\t' -v t="$1" -v w="$2" -v n="$3" '$1 == "row" && $2 == t {
                m = split($3, p, "/"); if (p[m] == w && index($4, n) == 1) { print $5; exit } }' "$report.last")
    [ -n "$rp_at" ]
}

# pick_from_row_menu X Y ENTRY: a right click at (X, Y) of the screen, a
# row of a list, opens its menu; once the client has drawn ENTRY in it
# (SHOTS/menu.log holds the log since the click, $lines the log's length
# before it), a click on ENTRY where the drawing put it (the menu opens at
# the point clicked).
pick_from_row_menu() {
    lines=$(wc -l <"$log")
    xdotool mousemove "$1" "$2" click 3
    wait_for 50 sh -c "tail -n +$((lines + 1)) '$log' | grep -qF 'DrawMenu($3)'" ||
        { shot "$shots/no-menu.png"; fail "no menu with \"$3\""; }
    tail -n +$((lines + 1)) "$log" >"$shots/menu.log"
    pm_at=$(sed -n "s/.*DrawMenu($3) ([^)]*) ([0-9]*,\([0-9]*\),[0-9]*,\([0-9]*\)).*/\1 \2/p" "$shots/menu.log" |
        tail -n 1)
    [ -n "$pm_at" ] || fail "no place for \"$3\" in the menu"
    set -- "$1" "$2" $pm_at
    xdotool mousemove $(($1 + 40)) $(($2 + ($3 + $4) / 2 + 1)) click 1
}

# activate WIN: WIN made the active window, waited for (at most 5 s): keys
# pressed while a closed window's focus was still being handed over (a busy
# machine's window manager is slow at it) went nowhere. A window that maps
# meanwhile (the quick-message window after a login) takes the activation
# from it: the window manager is asked again, a request of the run's, not a
# person's key or click.
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
activate_once() {
    xdotool windowactivate --sync "$1" 2>/dev/null
    wait_for 10 active_is "$1"
}
activate() { wait_for 5 activate_once "$1"; }

# show_newest_article [COUNT SUBJECT]: Ctrl+D downloads the COUNT articles of
# the open group window ($disc; 2), then its first row, the newest, SUBJECT
# ("Zucchini harvest"; newest first is the default), is selected and shown: a
# click in the tree below its rows gives it the focus, End then Home moves the
# selection to the first row (a row already selected shows nothing anew). The
# keys go once the window, then the tree, holds the client's focus (needs
# widget_report before the client starts): a busy machine's client took keys
# pressed before that for the window it was leaving.
show_newest_article() {
    sn_count=${1:-2}
    sn_subject=${2:-Zucchini harvest}
    [ -n "${report:-}" ] || fail "show_newest_article needs the report hook (widget_report before the client starts)"
    sn_title=$(xdotool getwindowname "$disc")
    keys_to "$disc" "$sn_title" ctrl+d
    wait_for 100 grep -q "Status Text 0 {Downloaded $sn_count Articles}" "$log" ||
        fail "no \"Downloaded $sn_count Articles\" within 10 s"
    show_first_row "$sn_title" "Showing article $sn_count {$sn_subject}"
}

# show_first_row TITLE SHOWN: in the group window TITLE a click below the
# tree's rows gives the tree the focus, and once it holds it End then Home
# select the first row; the client's log then holds SHOWN (at most 10 s).
show_first_row() {
    # Below the rows: the tree's bottom edge, where the report shows it.
    report_now
    sf_tree=$(awk -F '\t' -v t="$1" '$1 == "widget" && $2 == t && $3 ~ /(^|\/)message_list$/ { print $5; exit }' "$report.last")
    [ -n "$sf_tree" ] || fail "\"$1\" shows no article tree"
    set -- "$1" "$2" $sf_tree
    xdotool mousemove $(($3 + 80)) $(($4 + $6 - 10)) click 1
    focus_on "$1" message_list 50 ||
        { shot "$shots/no-tree-focus.png"; fail "the article tree did not take the focus: $(grep '^focus' "$report.last")"; }
    xdotool key End Home
    wait_for 100 grep -qF "$2" "$log" ||
        { shot "$shots/not-shown.png"; fail "selecting the first row did not show \"$2\""; }
}

# account_fields: the rows of the server's form for a new account, in order,
# as NAME:LOCKED words in $fields (the reply in SHOTS/newuser.txt).
account_fields() {
    post "v1=2.6b&cmd=cmd_newuser" >"$shots/newuser.txt"
    fields=$(sed -n 's/^uf \([^:]*\):[^:]*:[^:]*:[^:]*:\([^:]*\):.*/\1:\2/p' "$shots/newuser.txt" | tr -d '\r')
    [ -n "$fields" ] || fail "the server's form has no fields: $(head -c 300 "$shots/newuser.txt")"
}

# open_account_window: the login window's "Create New Account" (Alt+N);
# $account is the account window.
open_account_window() {
    open_login_window
    xdotool windowactivate --sync "$win"
    xdotool key alt+n
    account=$(visible_window 'Create New User' 100)
    [ -n "$account" ] || { shot "$shots/no-account.png"; fail "no window \"Create New User\" within 10 s"; }
}

# fill_account USER NAME: the account window's rows ($fields) filled, the
# user name USER, the password Secret12 twice and the real name NAME. The
# first row has the focus; Tab goes on to the next enabled row.
fill_account() {
    xdotool windowactivate --sync "$account"
    for f in $fields; do
        case "${f%%:*}" in
        user) type_exactly "$1" || fail "the user name field did not take \"$1\"" ;;
        pass | pass2) xdotool type --delay 20 Secret12 ;;
        display) type_exactly "$2" || fail "the real name field did not take \"$2\"" ;;
        esac
        # A row that cannot be changed takes no focus.
        [ "${f#*:}" = 1 ] || xdotool key Tab
    done
}

# create_account: Alt+C in the filled account window, its success window
# shown (account-created.png) and closed with Return; the login window then
# holds the new user with an empty password that has the focus, where
# Secret12 and Return log in.
create_account() {
    xdotool key alt+c
    ok=$(visible_window 'Create New User Succeeded' 100)
    [ -n "$ok" ] || { shot "$shots/no-success.png"; cp "$log" "$shots/dlog.txt"; fail "no window \"Create New User Succeeded\" within 10 s"; }
    echo "account window: created"
    shot "$shots/account-created.png"
    xdotool windowactivate --sync "$ok"
    xdotool key Return
    wait_for 50 window_gone '^Create New User Succeeded$' ||
        fail "the success window did not close"
    xdotool windowactivate --sync "$win"
    xdotool type --delay 20 Secret12
    xdotool key Return
}

# open_list WIN COMBO: a click on the combo box COMBO of WIN where the report
# shows it; true once the client has mapped a window more, the list, whose id
# is then $list.
open_list() {
    widget_place "$(xdotool getwindowname "$1")" "$2"
    find_windows --onlyvisible --pid "$client" 2>/dev/null | sort >"$shots/before.txt"
    # shellcheck disable=SC2086
    xdotool mousemove $widget_at click 1
    list=
    wait_for 50 list_mapped
}

# list_mapped: true when the client maps a window that $shots/before.txt
# does not name; $list is its id.
list_mapped() {
    list=$(find_windows --onlyvisible --pid "$client" 2>/dev/null | sort | comm -13 "$shots/before.txt" - | head -n 1)
    [ -n "$list" ]
}
# click_line N: a click on line N (0 to 5) of the open list, six lines high.
click_line() {
    eval "$(xdotool getwindowgeometry --shell "$list")"
    xdotool mousemove --window "$list" $((WIDTH / 2)) $((HEIGHT * (2 * $1 + 1) / 12)) click 1
}

# end_rating_run: the client and the window manager ended, the server's
# record of "Zucchini harvest" (gid $gid) as ann reads it in SHOTS/item2.txt;
# the script ends with its status.
end_rating_run() {
    term_client "$client"
    stop_openbox
    ann=$(login ann annpw)
    post "v1=2.6b&tok=$ann&cmd=group_item&gid=$gid&item=2" >"$shots/item2.txt"
    exit "$status"
}

# user_password WIN PASSWORD TITLE: PASSWORD replaces the password field of
# the login window WIN and Return logs in; the run fails unless the main
# window TITLE shows within 15 s, then $main is its id.
user_password() {
    replace_password "$1" "$2"
    xdotool key Return
    main=$(main_window "$3" 150)
    [ -n "$main" ] || fail "no window \"$3\" within 15 s"
    quick_window_took_focus "$3" ||
        fail "the focus did not go past the main window to the quick window within 10 s of the login"
}

# user_logs_in USER PASSWORD TITLE: MivraClient started as open_login_window
# does, USER logged in through its login window up to the end of the login;
# $main is the main window TITLE.
user_logs_in() {
    open_login_window
    xdotool windowactivate --sync "$win"
    xdotool type --delay 20 "$1"
    xdotool key Tab
    user_password "$win" "$2" "$3"
    wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
}

# count_in_log TEXT: how many lines of the client's log ($log) hold TEXT.
count_in_log() { grep -c -- "$1" "$log"; }

# wait_for_more TENTHS TEXT BEFORE: true once more than BEFORE lines of the
# log hold TEXT, within TENTHS tenths of a second.
wait_for_more() {
    wait_for "$1" sh -c "[ \$(grep -c -- '$2' '$log') -gt $3 ]"
}

# fts_search_from_discussion WORDS: in the discussion window ($disc) WORDS
# typed into its "Search For" box and "Full Text Search" pressed; $fts is the
# window "Full Text Search" once its search has found something ($log the
# client's debug log). The index writer takes the articles some seconds
# after their posting: a run waits for it first (wait_indexed), and the one
# search then finds them.
fts_search_from_discussion() {
    xdotool windowactivate --sync "$disc"
    click_widget "$disc" search_for
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    click_widget "$disc" FTSButton
    fts=$(visible_window 'Full Text Search' 100)
    [ -n "$fts" ] || fail "no window \"Full Text Search\" within 10 s"
    wait_for 100 grep -q "FTS:results [1-9][0-9]* total" "$log" ||
        fail "the full-text search found nothing: $(grep -o 'FTS:results.*' "$log" | tail -n 1)"
}

# wait_indexed USER PASSWORD WORDS: once the server's full-text search, asked
# over curl in USER's name, finds WORDS (at most 40 s; its last answer in
# SHOTS/ft_search.txt): the index writer takes new articles late.
wait_indexed() {
    wi_tok=$(login "$1" "$2")
    [ -n "$wi_tok" ] || fail "$1's login over curl gave no token"
    wait_for 400 sh -c 'curl -s -m 10 --http0.9 -d "$1" "http://127.0.0.1:$2/" >"$3" && grep -q "^ft " "$3"' \
        _ "v1=2.6b&tok=$wi_tok&cmd=ft_search&from=0&search_string=$3" "$port" "$shots/ft_search.txt" ||
        fail "the server's search found no \"$3\" within 40 s: $(head -c 300 "$shots/ft_search.txt")"
    post "v1=2.6b&tok=$wi_tok&cmd=cmd_logout" >/dev/null
}

# focus_on TITLE WIDGET TENTHS: true once the client's keyboard focus, as
# the report hook reads it from the application (widget_report), is on the
# widget whose path ends in WIDGET in the window TITLE; a report every tenth
# of a second up to the limit.
focus_on() {
    exec 4>&2
    wait_for "$3" focus_now "$1" "$2"
}

# focus_in TITLE TENTHS [CLASS]: true once the client's keyboard focus, as the
# report hook reads it (widget_report), is in the window TITLE (of the class
# CLASS, when given): the window the window manager made active is the
# application's too, and keys go to it. A report every tenth of a second up
# to the limit.
focus_in() {
    exec 4>&2
    wait_for "$2" focus_now "$1" "" "${3:-}"
}

# focus_now TITLE WIDGET [CLASS]: a report, true when the focus is in the
# window TITLE (of the class CLASS, when given: the quick window has the main
# window's title), on the widget whose path ends in WIDGET (any, when
# empty); a report that does not come fails the run on the caller's standard
# error (fd 4).
focus_now() {
    report_now 2>&4
    # A focused widget without a name is not listed: its window is that of
    # its nearest listed ancestor.
    awk -F '\t' -v t="$1" -v w="$2" -v c="${3:-}" '
        $1 == "window" { class = $3 }
        $1 == "widget" && $2 == t { if (!($3 in of)) of[$3] = class; else if (of[$3] != class) of[$3] = "" }
        $1 == "focus" && $2 == t && (w == "" || $3 == w || substr($3, length($3) - length(w)) == "/" w) {
            if (c == "" || $4 == c) { f = 1; next }
            for (p = $3; p != ""; sub(/\/?[^\/]*$/, "", p)) if (p in of) { f = (of[p] == c); break }
        }
        END { exit !f }' "$report.last"
}

# keys_to WIN TITLE KEY...: WIN made the active window, then the keys
# pressed once the client's focus is in it (focus_in, at most 5 s); the
# run fails naming where the focus was.
keys_to() {
    kt_win=$1 kt_title=$2
    shift 2
    kt_class=""
    [ "$kt_win" = "${main:-}" ] && kt_class=cl::ui::TMain_MenuForm
    activate "$kt_win" || fail "\"$kt_title\" did not become the active window"
    focus_in "$kt_title" 50 "$kt_class" ||
        fail "the client's focus did not come into \"$kt_title\": $(grep '^focus' "$report.last")"
    xdotool key "$@"
}

# answer_file_dialog ID TITLE PATH [SHOT]: PATH typed into the name field of
# the file dialog ID (titled TITLE) and taken with Return, SHOT taken before
# it; false when the dialog still shows after 5 s. Needs widget_report before
# the client starts. The keys go after the application has given the field
# its focus: a window the window manager has made active may not be so for
# the client yet, and keys typed meanwhile still reach the field, but the
# dialog, its field not focused, takes each folder the text names so far for
# a choice in its list and writes the chosen names over the text ("bin"
# "build-asan"/...), which Return then refuses as a folder not found. What
# the field holds is checked before Return. PATH must be one that no other
# entry of its folder begins with (a folder with its closing slash): the
# field's completer shows the entries that do, and a Return goes to that list.
answer_file_dialog() {
    [ -n "${report:-}" ] || fail "answer_file_dialog needs the report hook (widget_report before the client starts)"
    activate "$1" || fail "the dialog \"$2\" did not become the active window"
    focus_on "$2" fileNameEdit 100 ||
        { shot "$shots/no-dialog-focus.png"; fail "the name field of \"$2\" did not get the focus: $(grep '^focus' "$report.last")"; }
    type_exactly "$3" ||
        { shot "$shots/dialog-field.png"; fail "the name field of \"$2\" held \"$(xclip -o -selection clipboard)\", not \"$3\""; }
    [ -z "${4:-}" ] || shot "$4"
    xdotool key Return
    wait_for 50 window_gone "^$2\$" "$1" && return 0
    shot "$shots/dialog-stayed.png"
    echo "e2e: the client shows: $(xdotool search --onlyvisible --pid "$client" getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
    return 1
}

# open_preferences [SHOT [UPS]]: Edit > Preferences from the main window
# ($main), the Edit menu taken as SHOT when given; $prefs is the preferences
# window. Preferences is the menu's last entry for a user who is no
# administrator (UPS 1, the default); an administrator's menu has two more.
open_preferences() {
    # After a login the quick-message window can show and take the focus
    # between the activation and the key, which then went nowhere: the key
    # goes once the client's focus is in the main window (needs
    # widget_report before the client starts).
    ups=${2:-1}
    keys_to "$main" "$(xdotool getwindowname "$main")" alt+e
    menu_shows "$client" 100 || { shot "$shots/no-edit-menu.png"; fail "the Edit menu did not open"; }
    [ -z "${1:-}" ] || shot "$1"
    for _ in $(seq "$ups"); do xdotool key Up; done
    xdotool key Return
    prefs=$(visible_window "Kestrum Preferences" 100)
    [ -n "$prefs" ] || { shot "$shots/no-prefs.png"; fail "no window \"Kestrum Preferences\""; }
}

# menu_shows PID TENTHS: true once a drop-down menu of the process PID is
# mapped, looked for every tenth of a second up to the limit.
menu_shows() {
    wait_for "$2" sh -c 'for w in $(xdotool search --onlyvisible --pid "$0"); do
                             xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DROPDOWN_MENU && exit 0
                         done; exit 1' "$1"
}

# menus_mapped PID: how many menus (submenus too) of the process PID are
# mapped now: its override-redirect windows on the root window typed as a
# menu, or as a normal window, as the client's own drawn menus are (a tooltip
# or a list is typed as what it is; the tray icon, also override-redirect,
# stands inside the tray's panel).
menus_mapped() {
    mm_n=0
    for mm_w in $(find_windows --onlyvisible --pid "$1" 2>/dev/null); do
        xwininfo -id "$mm_w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        xwininfo -tree -id "$mm_w" 2>/dev/null | grep -q '^ *Parent window id: .*(the root window)' || continue
        xprop -id "$mm_w" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '_NET_WM_WINDOW_TYPE_\(DROPDOWN_MENU\|POPUP_MENU\|NORMAL\)' && mm_n=$((mm_n + 1))
    done
    echo "$mm_n"
}

# menus_open PID COUNT TENTHS: true once COUNT menus of the process PID are
# mapped (a menu and its open submenus), looked for every tenth of a second
# up to the limit. Keys meant for a menu or a submenu go after it: a busy
# machine maps them late, and a key pressed before went to the window below.
menus_open() { wait_for "$3" menus_at_least "$1" "$2"; }

# menus_at_least PID COUNT: true when COUNT menus of PID or more are mapped now.
menus_at_least() { [ "$(menus_mapped "$1")" -ge "$2" ]; }

# menus_closed PID TENTHS: true once no menu of the process PID is mapped,
# within the limit: a menu chosen from goes before the next one is asked for.
menus_closed() { wait_for "$2" menus_none "$1"; }

# menus_none PID: true when no menu of PID is mapped now.
menus_none() { [ "$(menus_mapped "$1")" -eq 0 ]; }

# find_preference TEXT: the preferences window ($prefs) brings the page
# holding TEXT forward through "Find Preference", the box at the bottom of
# its tree over the button row and the status bar; done once the window has
# logged that it shows the result. A miss fails naming the text the search
# field held, which tells a lost keystroke from a search that went wrong.
find_preference() {
    fp_before=$(count_in_log "Preference search ")
    fp_title=$(xdotool getwindowname "$prefs")
    xdotool windowactivate --sync "$prefs"
    widget_place "$fp_title" PrefSearch
    # shellcheck disable=SC2086
    xdotool mousemove $widget_at click --repeat 3 1
    # The keys go once the click has put the client's focus in the field: a
    # window that came up meanwhile (the quick-message window after a login)
    # took them instead.
    focus_on "$fp_title" PrefSearch 50 ||
        fail "the client's focus did not come into the preference search field: $(grep '^focus' "$report.last")"
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    # Either answer ends the wait; a miss names the text the field held.
    wait_for_more 100 "Preference search " "$fp_before" ||
        { shot "$shots/no-search-result.png"; fail "the preference search did not answer \"$1\""; }
    fp_answer=$(grep -- "Preference search " "$log" | tail -n 1)
    case $fp_answer in
    *"shows result"*) return 0 ;;
    esac
    shot "$shots/no-search-result.png"
    fail "the preference search found no \"$1\" (the field held ${fp_answer#*nothing for })"
}

# admin_probe_shot PORT PAGE SHOT [ARGS...]: "mivra-probe admin 127.0.0.1
# PORT PAGE --show ARGS" holds the administration window on screen; once the
# probe printed its status the screen goes to SHOT, the probe's output is
# printed and the probe ends.
admin_probe_shot() {
    a_port=$1 a_page=$2 a_shot=$3
    shift 3
    KESTRUM_PROBE_HOLD_MS=20000 XDG_DATA_HOME=$data "$program/mivra-probe" admin 127.0.0.1 "$a_port" "$a_page" \
        --show "$@" >"$shots/probe.out" 2>"$shots/probe.err" &
    a_probe=$!
    win=$(window_named "Kestrum Server Configuration")
    [ -n "$win" ] || { kill "$a_probe" 2>/dev/null; fail "no administration window (see $shots/probe.err)"; }
    wait_for 200 grep -q "^status " "$shots/probe.out" ||
        { kill "$a_probe" 2>/dev/null; fail "the $a_page page was not read (see $shots/probe.out)"; }
    settled_shot "$a_shot"
    cat "$shots/probe.out"
    kill "$a_probe" 2>/dev/null
}

# hold_keys TEXT: every character of TEXT beyond ASCII bound to a spare key
# of the keymap for the rest of the run. xdotool types a character that no
# key makes by binding a spare key to it for that one press and unbinding it
# after; a client reads the keymap again when told of a change, and a busy
# one read it after the unbinding and took the press for nothing. A key held
# here is typed as any other, with no change of the keymap while typing.
hold_keys() {
    for hk_code in $(printf '%s' "$1" | iconv -f UTF-8 -t UTF-32LE | od -An -v -tu4 --endian=little); do
        [ "$hk_code" -le 126 ] && continue
        case " ${held_keys:-} " in *" $hk_code "*) continue ;; esac
        hk_spare=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { k = $2 } END { print k }')
        [ -n "$hk_spare" ] || fail "no spare key left in the keymap for $(printf 'U+%04X' "$hk_code")"
        xmodmap -e "keycode $hk_spare = $(printf 'U%04X' "$hk_code")" || fail "xmodmap did not bind a key"
        held_keys="${held_keys:-} $hk_code"
    done
}

# type_exactly TEXT: TEXT typed into the focused one-line field, replacing
# what it held; true when the field, copied back (xclip), holds TEXT.
type_exactly() {
    hold_keys "$1"
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    printf '' | xclip -selection clipboard
    xdotool key ctrl+a ctrl+c
    wait_for 30 sh -c "xclip -o -selection clipboard | grep -q ." &&
        [ "$(xclip -o -selection clipboard)" = "$1" ]
}

# record_link_opener: the addresses xdg-open is given go to $record
# (SHOTS/record.txt), one a line, through a handler of this run: no
# desktop, browser or session bus of the machine's own is asked.
record_link_opener() {
    record=$shots/record.txt
    : >"$record"
    recorder=$data/record-link
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$record" >"$recorder"
    chmod 700 "$recorder"
    mkdir -p "$data/applications" "$data/.config"
    printf '[Desktop Entry]\nType=Application\nName=Record\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n' \
        "$recorder" >"$data/applications/kestrum-record.desktop"
    # xdg-open asks only the handlers of this run: no desktop, browser or
    # session bus of the machine's own.
    export XDG_CONFIG_HOME=$data/.config XDG_CURRENT_DESKTOP= DESKTOP_SESSION= BROWSER=
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$data/no-bus
    for type in x-scheme-handler/http x-scheme-handler/https text/html; do
        XDG_DATA_HOME=$data xdg-mime default kestrum-record.desktop "$type" || fail "xdg-mime could not set $type"
    done
}

# ann_prefs NAME=VALUE...: ann's preferences set on the server over curl
# (a login of her own, ended after), as her next login takes them.
ann_prefs() {
    ap_tok=$(login ann annpw)
    [ -n "$ap_tok" ] || fail "ann's login over curl gave no token"
    ap_args= ap_n=0
    for ap in "$@"; do
        ap_n=$((ap_n + 1))
        ap_args="$ap_args&c_i_$ap_n=1&c_name_$ap_n=${ap%%=*}&c_value_$ap_n=${ap#*=}"
    done
    post "v1=2.6b&tok=$ap_tok&cmd=cmd_set_prefs$ap_args" >/dev/null
    post "v1=2.6b&tok=$ap_tok&cmd=cmd_logout" >/dev/null
}

# open_row ROW: a double click on that row (from 0) of the Messages tab's
# list of the main window ($main), where the report shows it, which opens its
# message.
open_row() {
    xdotool windowactivate --sync "$main"
    nth_row_place "$(xdotool getwindowname "$main")" message_list "$1"
    # shellcheck disable=SC2086
    xdotool mousemove $row_at click --repeat 2 --delay 80 1
}

# reader_of_bobs TEXT: with bob on ann's list and her main window up
# (ann_logs_in_with_bob), bob logs in over curl ($bob) and sends her TEXT
# (URL-encoded); she opens it from her Messages tab, and $reader is its
# reader, made the active window.
reader_of_bobs() {
    click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login gave no token"
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=$1" >"$shots/send.txt"
    grep -q "message Sent to" "$shots/send.txt" || fail "the send was refused: $(cat "$shots/send.txt")"
    wait_for 100 grep -q "message_list draw, index=0 " "$log" || fail "no row within 10 s"
    open_row 0
    reader=$(window_named "Message from Bob")
    [ -n "$reader" ] || fail "no window \"Message from Bob\""
    activate "$reader"
}

# reported_shot FILE: settled_shot, and beside the shot (FILE less .png,
# .report) the report hook's report of the windows as it shows them (needs
# widget_report before the client starts).
reported_shot() {
    settled_shot "$1"
    report_now
    cp "$report.last" "${1%.png}.report"
}
