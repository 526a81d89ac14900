# window_walk.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SIZE [FAMILY:PIXELS]:
# on a screen of its own of SIZE (like 1280x800), ann walks every window the
# client opens from its menus and buttons, as a person does, each one shot
# and reported through its widgets (the report hook, kestrum-widget-report.so,
# in SHOTS/report.txt). With FAMILY:PIXELS (the font the connection settings
# name) the hook also reports every text widget not in that font. Where to
# click comes from the hook's last report: the rectangle of the named
# control, menu entry or tab, so the walk holds at any font size.
set -u
. "$(dirname "$0")/session.sh"
program=$1
data=$2
shots=$3
port=$4
size=$5
[ $# -ge 6 ] && export KESTRUM_WIDGET_FONT="$6"
mkdir -p "$shots"
start_own_display "${size}x24" "$shots"
start_openbox "$shots/openbox.log" || fail "openbox did not take the display"
widget_report

# settled: reports until every window has kept its place for 1.5 s (a
# window docking to an edge, which its one-second check finishes, or fitting
# itself into the screen has then done so); at most 10 s.
settled() {
    report_now
    grep '^window' "$report.last" >"$shots/windows.before"
    s_same=0
    s_tries=0
    while [ "$s_same" -lt 15 ]; do
        sleep 0.1
        report_now
        if grep '^window' "$report.last" | cmp -s - "$shots/windows.before"; then
            s_same=$((s_same + 1))
        else
            s_same=0
            grep '^window' "$report.last" >"$shots/windows.before"
        fi
        s_tries=$((s_tries + 1))
        [ "$s_tries" -ge 100 ] && fail "the windows never settled"
    done
    rm -f "$shots/windows.before"
}

# rect_of KIND TITLE NAME: the rectangle "x y w h" of the control (KIND
# widget, by the last part of its path or its caption) or the entry (KIND
# item, by its caption) in the window of that title ("(menu)" for a popup
# menu), from the last report.
rect_of() {
    awk -F '\t' -v k="$1" -v t="$2" -v n="$3" '
        k == "widget" && $1 == "widget" && $2 == t {
            m = split($3, p, "/"); if (p[m] == n || $6 == n) { print $5; exit } }
        k == "item" && $1 == "item" && $2 == t && $3 == n { print $4; exit }' "$report.last"
}

# click KIND TITLE NAME: a click in the middle of it, after a fresh report;
# the run fails (with a shot) when the window has none.
click() {
    report_now
    r=$(rect_of "$1" "$2" "$3")
    [ -n "$r" ] || {
        shot "$shots/no-$3.png"
        fail "\"$2\" shows no $1 \"$3\"; it shows: $(awk -F '\t' -v t="$2" '$2 == t && ($1 == "item" || $1 == "widget") { printf "[%s] ", ($1 == "item" ? $3 : $6) }' "$report.last")"
    }
    set -- $r
    xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}

# menu TITLE ENTRY...: the menu bar's entry of the window, then each entry
# of the popup menus it opens.
menu() {
    m_title=$1
    shift
    xdotool windowactivate --sync "$(window_named "$m_title")" 2>/dev/null
    click item "$m_title" "$1"
    shift
    for entry in "$@"; do
        # The popup is up once a report holds it.
        m_n=0
        until report_now; grep -q '^item	(menu)	' "$report.last"; do
            m_n=$((m_n + 1))
            [ "$m_n" -ge 50 ] && fail "no menu opened for \"$entry\""
            sleep 0.1
        done
        click item "(menu)" "$entry"
    done
}

# see NAME TITLE: waits for the window of that title, shoots it as
# SHOTS/NAME.png and has it in the report; $seen is its id.
see() {
    seen=$(window_named "$2")
    [ -n "$seen" ] || { shot "$shots/no-$1.png"; fail "no window \"$2\""; }
    xdotool windowactivate --sync "$seen" 2>/dev/null
    # Once shown the window lays itself out in the loop's next turns: the
    # report is taken after the window manager has it framed.
    wait_for 50 sh -c "xprop -id $seen _NET_FRAME_EXTENTS | grep -q '='"
    settled
    cp "$report.last" "$shots/$1.report"
    echo "walked: $1	$2"
    shot "$shots/$1.png"
}

# titles: the titles of the windows of the last report, one a line.
titles() { awk -F '\t' '$1 == "window" { print $2 }' "$report.last" | sort -u; }

# opens NAME ACTION...: the action (a function of this script and its
# arguments) run, then see NAME for the window it opened, found as the
# title that was not there before; $title is its title.
opens() {
    o_name=$1
    shift
    report_now
    titles >"$shots/titles.before"
    "$@"
    o_n=0
    while :; do
        report_now
        title=$(titles | comm -13 "$shots/titles.before" - | head -n 1)
        [ -n "$title" ] && break
        o_n=$((o_n + 1))
        [ "$o_n" -ge 100 ] && { shot "$shots/no-$o_name.png"; fail "no new window after $*"; }
        sleep 0.1
    done
    rm -f "$shots/titles.before"
    see "$o_name" "$title"
}

# close_window TITLE [BUTTON]: a click on the window's button of that
# caption closes it, else Escape (as its Cancel or close box does).
close_window() {
    c_id=$(window_named "$1")
    [ -n "$c_id" ] || return 0
    xdotool windowactivate --sync "$c_id" 2>/dev/null
    if [ -n "${2:-}" ]; then click widget "$1" "$2"; else xdotool key Escape; fi
    gone="! xdotool search --onlyvisible --name '^$1\$' | grep -q ."
    wait_for 30 sh -c "$gone" && return 0
    # A window Escape leaves open: its close box, through the window manager's key.
    xdotool windowactivate --sync "$c_id" 2>/dev/null
    xdotool key alt+F4
    wait_for 50 sh -c "$gone" || fail "\"$1\" did not close"
}

start_client
wait_for 100 grep -q '^ready$' "$report" || fail "the report hook did not start (see $shots/client.err)"
win=$(visible_window 'Kestrum Login' 100)
[ -n "$win" ] || fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"
wait_for 100 awk '/Fetching server information/ { asked = 1 } asked && /CheckLanguageList\(/ { done = 1 }
                  END { exit !done }' "$log" || fail "the server check got no answer"
see login "Kestrum Login"
click widget "Kestrum Login" "Create New Account"
see new-account "Create New User"
close_window "Create New User"

xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
type_password "$win"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
see main "Kestrum - Ann"

menu "Kestrum - Ann" Edit "Kestrum Preferences..."
see preferences "Kestrum Preferences"
close_window "Kestrum Preferences" Cancel
menu "Kestrum - Ann" Help "About Kestrum..."
see about "About Kestrum"
close_window "About Kestrum" OK
opens todo menu "Kestrum - Ann" View "To Do List"
close_window "$title"
opens find-user menu "Kestrum - Ann" Search "Find User..."
close_window "$title"
opens find-group menu "Kestrum - Ann" Search "Find Group..."
close_window "$title"
opens create-chat menu "Kestrum - Ann" Create "Create Chat Room..."
close_window "$title"
opens create-discussion menu "Kestrum - Ann" Create "Create Discussion..."
close_window "$title"
opens send-message menu "Kestrum - Ann" Message "Send New Message..."
close_window "$title"
opens reminder menu "Kestrum - Ann" Message "Reminder to Self"
close_window "$title"
term_client "$client"
stop_openbox
exit "$status"
