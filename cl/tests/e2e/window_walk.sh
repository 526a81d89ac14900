# window_walk.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SIZE PART [FAMILY:PIXELS]:
# on a screen of its own of SIZE (like 1280x800), ann walks every window the
# client opens from its menus and buttons, as a person does, each one shot
# and reported through its widgets (the report hook, kestrum-widget-report.so,
# in SHOTS/report.txt). With FAMILY:PIXELS (the font the connection settings
# name) the hook also reports every text widget not in that font. Where to
# click comes from the hook's last report: the rectangle of the named
# control, menu entry, tab or row, so the walk holds at any font size.
# PART "login": the login window alone, as the client first shows it.
# PART "menus": the login and new account windows, the main window and what
# its menus open, every preferences page and every tab of the administration
# window. PART "lists": what the main window's lists open (a discussion, its
# article and compose windows and the full-text search, a chat room, a talk
# with bob, his friend editor, the group editor), then the installer's
# windows. PART "every": one session walks the windows of both parts but
# the installer's, and those of a message from bob (its reader, the answer,
# its chat mode and the question its close asks), the quick-message window
# docked and not, and the login and new account windows (a row's help
# shown in the latter) after a logout: at
# the default font, then at 16 and at 22 points chosen on the Appearance
# page of the preferences as a person does (the connection settings name
# the size too for a new start, where the login windows are seen); each round's shots and reports
# are named "default-", "16pt-" and "22pt-" before the window's, and the font
# each report checks is named in SHOTS/report.txt.font. The server holds bob (ann's friend, to talk with), the discussion
# "Garden Club" with two articles and the chat room "Tea Room", made over
# curl as their users would.
set -u
. "$(dirname "$0")/session.sh"
program=$1
data=$2
shots=$3
port=$4
size=$5
part=$6
[ $# -ge 7 ] && export KESTRUM_WIDGET_FONT="$7"
mkdir -p "$shots"
start_own_display "${size}x24" "$shots"
widget_report

# centis: $cs is the time in hundredths of a second, since the machine's
# start: read by the shell itself, without a process of date's at each report.
centis() {
    read -r c_up _ </proc/uptime
    cs=${c_up%.*}${c_up#*.}
}

# settled: reports until every window has kept its place for 1.5 s (a
# window docking to an edge, which its one-second check finishes, or fitting
# itself into the screen has then done so); at most 10 s. The 1.5 s are
# those of the clock: counted in reports, each a tenth of a second apart,
# the time the reports took made them 2 s and more.
settled() {
    report_now
    s_before=$(grep '^window' "$report.last")
    centis
    s_start=$cs
    s_since=$s_start
    while centis && [ $((cs - s_since)) -lt 150 ]; do
        # A span of the clock without a change, looked at a tenth apart: no state ends it.
        sleep 0.1
        report_now
        s_now=$(grep '^window' "$report.last")
        if [ "$s_now" != "$s_before" ]; then
            centis
            s_since=$cs
            s_before=$s_now
        fi
        centis
        [ $((cs - s_start)) -ge 1000 ] && fail "the windows never settled"
    done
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

# row_of TITLE WIDGET ROW: the rectangle of a row in sight of the item view
# (WIDGET the last part of its path) in the window of that title, from the
# last report: the first row beginning with ROW, or the N-th for "#N" (a
# list that draws its rows itself gives them no text).
row_of() {
    awk -F '\t' -v t="$1" -v w="$2" -v n="$3" '$1 == "row" && $2 == t {
        m = split($3, p, "/"); if (p[m] != w) next
        k++
        if (substr(n, 1, 1) == "#" ? k == substr(n, 2) + 0 : index($4, n) == 1) { print $5; exit } }' "$report.last"
}

# click_row TITLE WIDGET ROW [CLICKS [BUTTON]]: CLICKS clicks (1) of BUTTON
# (1) in the middle of that row, after a fresh report.
click_row() {
    report_now
    r=$(row_of "$1" "$2" "$3")
    [ -n "$r" ] || {
        shot "$shots/no-row.png"
        fail "\"$1\" shows no row \"$3\" in $2; it shows: $(awk -F '\t' -v t="$1" '$1 == "row" && $2 == t { printf "[%s] ", $4 }' "$report.last")"
    }
    cr_clicks=${4:-1}
    cr_button=${5:-1}
    set -- $r
    xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click --repeat "$cr_clicks" --delay 80 "$cr_button"
}

# current_row TITLE WIDGET [FIELD]: the text of the current row of that
# view (the last part of its path), in sight or not, from the last report;
# with FIELD 5, "last" when it is the view's last row.
current_row() {
    awk -F '\t' -v t="$1" -v n="$2" -v f="${3:-4}" '$1 == "current" && $2 == t {
        m = split($3, p, "/"); if (p[m] == n) { print $f; exit } }' "$report.last"
}

# tab TITLE CAPTION: the tab of that caption brought to the front by a click,
# the tab row scrolled on (its right arrow) while the tab is out of sight.
tab() {
    t_n=0
    while :; do
        report_now
        [ -n "$(rect_of item "$1" "$2")" ] && break
        t_n=$((t_n + 1))
        [ "$t_n" -ge 20 ] && { shot "$shots/no-tab.png"; fail "\"$1\" never showed the tab \"$2\""; }
        click widget "$1" ScrollRightButton
    done
    click item "$1" "$2"
    exec 4>&2
    wait_for 50 tab_in_front "$1" "$2" || { shot "$shots/no-tab.png"; fail "the tab \"$2\" did not come to the front"; }
}

# tab_in_front TITLE TAB: a report, true when it shows TAB the current tab of TITLE.
tab_in_front() {
    report_now 2>&4
    awk -F '\t' -v t="$1" -v n="$2" '$1 == "item" && $2 == t && $3 == n && $5 == "current" { f = 1 }
                                    END { exit !f }' "$report.last"
}

# menu_holds ENTRY: a report, true when an open popup menu holds ENTRY.
menu_holds() {
    report_now 2>&4
    grep -q "^item	(menu)	$1	" "$report.last"
}

# popup_entry ENTRY: the entry of the popup menu that opened, once a report holds it.
popup_entry() {
    exec 4>&2
    wait_for 50 menu_holds "$1" || { shot "$shots/no-entry.png"; fail "no menu with \"$1\""; }
    click item "(menu)" "$1"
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

# off_the_area KIND TITLE NAME: true when the middle of that control or
# entry (rect_of) lies outside the work area, from the last report.
off_the_area() {
    set -- "$(rect_of "$1" "$2" "$3")" "$(awk -F '\t' -v t="$2" '$1 == "window" && $2 == t { print $5; exit }' "$report.last")"
    [ -n "$1" ] && [ -n "$2" ] || return 1
    echo "$1 $2" | awk '{ x = $1 + $3 / 2; y = $2 + $4 / 2; exit !(x < $5 || y < $6 || x >= $5 + $7 || y >= $6 + $8) }'
}

# menu TITLE ENTRY...: the menu bar's entry of the window, then each entry
# of the popup menus it opens. An entry a bar too narrow for it keeps behind
# its extension button ("»") is chosen from that button's menu.
menu() {
    m_title=$1
    shift
    xdotool windowactivate --sync "$(window_named "$m_title")" 2>/dev/null
    report_now
    if [ -z "$(rect_of item "$m_title" "$1")" ] && [ -n "$(rect_of item "$m_title" "»")" ] &&
        ! off_the_area item "$m_title" "»"; then
        click item "$m_title" "»"
        popup_entry "$1"
    elif [ -z "$(rect_of item "$m_title" "$1")" ] || off_the_area item "$m_title" "$1"; then
        # A window past the work area's edge has that entry under what
        # lies there (a docked window): its key opens it, and the walk's
        # check tells the window's place.
        echo "off the work area: $m_title $1"
        xdotool key "alt+$(printf '%.1s' "$1" | tr '[:upper:]' '[:lower:]')"
    else
        click item "$m_title" "$1"
    fi
    shift
    for entry in "$@"; do
        # The popup is up once a report holds the entry.
        exec 4>&2
        wait_for 50 menu_holds "$entry" || fail "no menu opened for \"$entry\""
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
    cp "$report.last" "$shots/${pre:-}$1.report"
    echo "walked: ${pre:-}$1	$2"
    shot "$shots/${pre:-}$1.png"
}

# see_page NAME TITLE: another page of the window see has shown, which
# stays where it stands: shot and reported once two reports in a row show
# that window alike. A page's layout can take several turns of the client's
# loop: the preferences tree gives way to the page in front once that page
# has laid itself out, and one report caught the tree's panel resized while
# the row beside it still stood where the turn before had put it.
see_page() {
    report_now
    sp_n=0
    while :; do
        awk -F '\t' -v t="$2" '$2 == t' "$report.last" >"$shots/page.before"
        report_now
        awk -F '\t' -v t="$2" '$2 == t' "$report.last" | cmp -s - "$shots/page.before" && break
        sp_n=$((sp_n + 1))
        [ "$sp_n" -ge 50 ] && fail "the page $1 of \"$2\" never settled"
    done
    rm -f "$shots/page.before"
    cp "$report.last" "$shots/${pre:-}$1.report"
    echo "walked: ${pre:-}$1	$2"
    shot "$shots/${pre:-}$1.png"
}

# titles: the titles of the windows of the last report, one a line.
titles() { awk -F '\t' '$1 == "window" { print $2 }' "$report.last" | sort -u; }

# new_title: a report, true when it shows a window that titles.before does
# not name; $title is its title.
new_title() {
    report_now 2>&4
    title=$(titles | comm -13 "$shots/titles.before" - | head -n 1)
    [ -n "$title" ]
}

# pref_row_moved: a report, true when the preferences tree's current row
# ($now) is another than $last.
pref_row_moved() {
    report_now 2>&4
    now=$(current_row "Kestrum Preferences" PrefTree)
    [ -n "$now" ] && [ "$now" != "$last" ]
}

# opens NAME ACTION...: the action (a function of this script and its
# arguments) run, then see NAME for the window it opened, found as the
# title that was not there before; $title is its title.
opens() {
    o_name=$1
    shift
    report_now
    titles >"$shots/titles.before"
    "$@"
    exec 4>&2
    wait_for 100 new_title || { shot "$shots/no-$o_name.png"; fail "no new window after $*"; }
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
    wait_for 30 window_gone "^$1\$" && return 0
    # A window Escape leaves open: its close box.
    close_box "$1" "$c_id"
}

# close_box TITLE [ID]: the window closed by its close box, through the
# window manager's key: for the windows Escape leaves open, which
# close_window gave 3 s to go first.
close_box() {
    c_id=${2:-$(window_named "$1")}
    [ -n "$c_id" ] || return 0
    xdotool windowactivate --sync "$c_id" 2>/dev/null
    xdotool key alt+F4
    wait_for 50 window_gone "^$1\$" || fail "\"$1\" did not close"
}

# new_account_help: in the walk of every window, a row label of the new
# account window clicked, as a person asks what the row wants, and the
# window seen again once its help shows it.
new_account_help() {
    [ "$part" = every ] || return 0
    click widget "Create New User" label_pass2
    exec 4>&2
    wait_for 50 help_shown || { shot "$shots/no-help.png"; fail "the new account window showed no help"; }
    see_page new-account-help "Create New User"
}

# help_shown: a report, true when the new account window's help holds a text.
help_shown() {
    report_now 2>&4
    awk -F '\t' '$1 == "widget" && $2 == "Create New User" && $3 ~ /\/full_help$/ && $6 != "" { f = 1 }
                 END { exit !f }' "$report.last"
}

ann_with_bob_club_and_room
articles=2
if [ "$part" = every ]; then
    articles=4
    # Four articles, for a discussion that must show four rows.
    club=$(sed -n 's/^gid \([0-9][0-9]*\).*/\1/p' "$shots/newgroup.txt" | head -n 1)
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login over curl gave no token"
    for subject in Tomatoes Beans; do
        post "v1=2.6b&tok=$bob&cmd=r_post&gid=$club&item=0&subject=$subject&message=in+rows" >>"$shots/posts.txt"
    done
    post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
fi

# client_up: the client started, its report hook ready and its login
# window ($win) up once the server check has its answer.
client_up() {
    start_client
    wait_for 100 grep -q '^ready$' "$report" || fail "the report hook did not start (see $shots/client.err)"
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || fail "no window \"Kestrum Login\" within 10 s (see $shots/client.err)"
    wait_for 100 awk '/Fetching server information/ { asked = 1 } asked && /CheckLanguageList\(/ { done = 1 }
                      END { exit !done }' "$log" || fail "the server check got no answer"
}

client_up
if [ "$part" = login ]; then
    see login "Kestrum Login"
    end_client "$client"
fi
if [ "$part" = menus ] || [ "$part" = every ]; then
    pre=${part#menus}
    pre=${pre:+default-}
    see login "Kestrum Login"
    click widget "Kestrum Login" "Create New Account"
    see new-account "Create New User"
    new_account_help
    close_window "Create New User"
fi

xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
type_password "$win"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
see main "Kestrum - Ann"

# The windows of the menus.
walk_menus() {
    # Preferences, page by page as the tree lists them: its first row clicked,
    # then Down from row to row until the last.
    menu "Kestrum - Ann" Edit "Kestrum Preferences..."
    see preferences "Kestrum Preferences"
    report_now
    first=$(awk -F '\t' '$1 == "row" && $2 == "Kestrum Preferences" && $3 ~ /PrefTree$/ { print $4; exit }' "$report.last")
    [ -n "$first" ] || fail "the preferences tree shows no rows"
    click_row "Kestrum Preferences" PrefTree "$first"
    page=0
    last=
    while :; do
        # The page is up once the tree's current row has moved on: in sight
        # or not, as a tree narrowed for a wide page can hide it.
        exec 4>&2
        wait_for 100 pref_row_moved || {
            shot "$shots/no-page.png"
            fail "the preferences tree stayed on \"$last\" after $page pages"
        }
        page=$((page + 1))
        echo "preferences page $page: $now"
        see_page "preferences-$page" "Kestrum Preferences"
        last=$now
        # Down from row to row until the tree's last.
        [ "$(current_row "Kestrum Preferences" PrefTree 5)" = last ] && break
        xdotool key Down
    done
    [ "$page" -ge 10 ] || fail "the preferences tree walked only $page pages"
    close_window "Kestrum Preferences" Cancel

    # The administration window, tab by tab.
    menu "Kestrum - Ann" Edit "Kestrum Server Configuration..."
    see admin "Kestrum Server Configuration"
    for tab in "Log Files" "Configuration Settings (kestrumsvr.ini)" "Manager Commands" "Permission Groups" \
        "Default Preferences" "Slave Server Settings"; do
        tabs=$((${tabs:-0} + 1))
        tab "Kestrum Server Configuration" "$tab"
        see_page "admin-$tabs" "Kestrum Server Configuration"
    done
    close_box "Kestrum Server Configuration"
    menu "Kestrum - Ann" Help "About Kestrum..."
    see about "About Kestrum"
    close_window "About Kestrum" OK
    # These windows take no Escape.
    opens todo menu "Kestrum - Ann" View "To Do List"
    close_box "$title"
    opens find-user menu "Kestrum - Ann" Search "Find User..."
    close_box "$title"
    opens find-group menu "Kestrum - Ann" Search "Find Group..."
    close_box "$title"
    opens create-chat menu "Kestrum - Ann" Create "Create Chat Room..."
    close_box "$title"
    opens create-discussion menu "Kestrum - Ann" Create "Create Discussion..."
    close_box "$title"
    opens send-message menu "Kestrum - Ann" Message "Send New Message..."
    close_window "$title"
    opens reminder menu "Kestrum - Ann" Message "Reminder to Self"
    close_window "$title"
    opens tips menu "Kestrum - Ann" Help "Tips"
    close_window "$title"
}

# The windows of the main window's lists.
walk_lists() {
    # Its windows take no Escape: each is closed by its close box.

    # The discussion from the Groups tab: its article list once both articles
    # are down, an article's viewer, the compose window and the full-text search.
    tab "Kestrum - Ann" "Groups"
    click_row "Kestrum - Ann" group_list "#2" 2
    see discussion "Discussion - Garden Club"
    disc=$seen
    # Its articles, all of them (two, four in the walk of every window) at
    # its first opening, and anew each time after.
    downloads=$(grep -c "Status Text 0 {Downloaded [0-9]* Articles}" "$log")
    xdotool key ctrl+d
    wait_for 100 sh -c "[ \$(grep -c 'Status Text 0 {Downloaded [0-9]* Articles}' '$log') -gt $downloads ]" ||
        fail "no \"Downloaded N Articles\" within 10 s"
    grep -q "Status Text 0 {Downloaded $articles Articles}" "$log" || fail "the discussion never downloaded its $articles articles"
    see articles "Discussion - Garden Club"
    # The first row in sight: at a large font the list shows only some.
    [ "$part" = every ] && article="#1" || article="Zucchini harvest"
    opens article click_row "Discussion - Garden Club" message_list "$article" 2
    close_box "$title"
    xdotool windowactivate --sync "$disc"
    xdotool key ctrl+n
    see compose "Compose new message for Garden Club"
    close_box "Compose new message for Garden Club"
    # The words box, where the window is wide enough to show it.
    report_now
    if [ -n "$(rect_of widget "Discussion - Garden Club" search_for)" ]; then
        click widget "Discussion - Garden Club" search_for
        xdotool key ctrl+a
        xdotool type --delay 20 zucchini
    fi
    click widget "Discussion - Garden Club" FTSButton
    see search "Full Text Search"
    close_box "Full Text Search"
    close_box "Discussion - Garden Club"

    # The chat room, joined from the same list (chat rooms first, then the
    # discussions, each by name).
    click_row "Kestrum - Ann" group_list "#1"
    xdotool key Return
    see chat "Chat Room - Tea Room"
    close_box "Chat Room - Tea Room"
    # The first room closed tells where its transcript went, that once.
    if [ -z "${transcript_told:-}" ]; then
        see transcript "Kestrum Message"
        close_window "Kestrum Message" OK
        transcript_told=1
    fi

    # Bob's menu in the online list: a talk with him, and his friend editor.
    # Ann is on her own list: bob online makes two.
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login over curl gave no token"
    wait_for 100 grep -q "putting 2 friends in online" "$log" || fail "bob did not reach the online list"
    tab "Kestrum - Ann" "Friends"
    click_row "Kestrum - Ann" online Bob
    click_row "Kestrum - Ann" online Bob 1 3
    popup_entry "Talk privately with Bob"
    see talk "Talk with Bob"
    close_box "Talk with Bob"
    click_row "Kestrum - Ann" online Bob 1 3
    popup_entry "Rename Bob"
    see friend "Modify Friend - Bob"
    close_box "Modify Friend - Bob"

    # The group editor, from the User Groups tab.
    tab "Kestrum - Ann" "User Groups"
    click widget "Kestrum - Ann" CreateUGroupButton
    see group-editor "Create New User Group"
    # Its advanced options: the group's options and the selected members' rights.
    click widget "Create New User Group" AdvancedButton
    settled
    see_page group-editor-advanced "Create New User Group"
    close_box "Create New User Group"
}

# shows_widget TITLE NAME: a report, true when it shows that control in that window.
shows_widget() {
    report_now 2>&4
    [ -n "$(rect_of widget "$1" "$2")" ]
}

# shows_row TITLE WIDGET ROW: a report, true when that view shows that row.
shows_row() {
    report_now 2>&4
    [ -n "$(row_of "$1" "$2" "$3")" ]
}

# The windows of a message from bob: its reader from the Messages tab, the
# answer to it, the question its close asks, and its chat mode.
walk_message() {
    # The tab's caption counts the messages: "Messages (0 of 0)".
    report_now
    tab "Kestrum - Ann" "$(awk -F '\t' '$1 == "item" && $2 == "Kestrum - Ann" && $3 ~ /^Messages/ { print $3; exit }' "$report.last")"
    bob=$(login bob bobpw)
    [ -n "$bob" ] || fail "bob's login over curl gave no token"
    readers=$(grep -c "creating TMivraMessageForm" "$log")
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=hello%20from%20bob" >"$shots/send.txt"
    grep -q "message Sent to online user" "$shots/send.txt" || fail "bob's message did not go: $(cat "$shots/send.txt")"
    exec 4>&2
    wait_for 100 shows_row "Kestrum - Ann" message_list "#1" || { shot "$shots/no-message.png"; fail "bob's message never showed"; }
    click_row "Kestrum - Ann" message_list "#1" 2
    see reader "Message from Bob"
    xdotool key alt+r
    see reply "Message To Bob"
    # An answer written and not sent asks before its window closes; Escape keeps it.
    xdotool key ctrl+End
    xdotool type --delay 20 "Thanks"
    xdotool key --clearmodifiers alt+F4
    see question "Kestrum Confirm"
    xdotool key Escape
    wait_for 30 window_gone "^Kestrum Confirm\$" || fail "Escape did not answer the question"
    xdotool windowactivate --sync "$(window_named "Message To Bob")"
    xdotool key ctrl+m
    see chat-mode "Chat With Bob"
    discard "Chat With Bob"
    # The reader, where the answer left it open.
    ! window_now "Message from Bob" || close_box "Message from Bob" "$vw_id"
}

# discard TITLE: the window closed by its close box, its text given up
# where the question asks for it.
discard() {
    d_id=$(window_named "$1")
    xdotool windowactivate --sync "$d_id"
    xdotool key --clearmodifiers alt+F4
    box=$(visible_window "Kestrum Confirm" 30)
    [ -z "$box" ] || press_confirm "$box" "&Discard it"
    wait_for 50 window_gone "^$1\$" || fail "\"$1\" did not close"
}

# The quick-message window beside the main one, docked (as it starts) and
# then not, its "Dock to desktop" box unticked; ticked again after.
walk_tool_window() {
    click widget "Kestrum - Ann" DockToDesktop
    settled
    see tool-floating "Kestrum - Ann"
    click widget "Kestrum - Ann" DockToDesktop
    settled
}

# size_in_view: a report, true when the middle of the Appearance page's
# size box lies inside the page's scrolling column.
size_in_view() {
    report_now 2>&4
    echo "$(rect_of widget "Kestrum Preferences" FontSize) $(rect_of widget "Kestrum Preferences" TaskBarIconsPageScroll)" |
        awk 'NF == 8 { x = $1 + $3 / 2; exit !(x >= $5 && x < $5 + $7 - 16) } { exit 1 }'
}

# set_font POINTS: the message font's size chosen on the Appearance page
# of the preferences and applied, as a person does; the report hook then
# checks every text widget for it.
set_font() {
    menu "Kestrum - Ann" Edit "Kestrum Preferences..."
    [ -n "$(window_named "Kestrum Preferences")" ] || fail "no window \"Kestrum Preferences\""
    settled
    # Found through the window's search box: the tree opens where it was
    # left, scrolled, and its rows move while it settles.
    click widget "Kestrum Preferences" PrefSearch
    xdotool key ctrl+a
    xdotool type --delay 20 "Use fixed width font for instant messages"
    xdotool key Return
    exec 4>&2
    wait_for 50 shows_widget "Kestrum Preferences" FontSize || { shot "$shots/no-font-size.png"; fail "the Appearance page never showed"; }
    # A page wider than the window leaves beside the tree scrolls: the size
    # box past the column's right edge is brought in by dragging the
    # column's scroll bar to its end, as a person does.
    if ! size_in_view; then
        set -- "$1" $(rect_of widget "Kestrum Preferences" TaskBarIconsPageScroll)
        xdotool mousemove $(($2 + 40)) $(($3 + $5 - 6)) mousedown 1 mousemove $(($2 + $4 + 300)) $(($3 + $5 - 6)) mouseup 1
        wait_for 50 size_in_view || { shot "$shots/no-font-size.png"; fail "the size box never came into view"; }
    fi
    click widget "Kestrum Preferences" FontSize
    xdotool type --delay 50 "$1"
    xdotool key Return
    click widget "Kestrum Preferences" ApplyButton
    wait_for 150 grep -q "changeCheck(,$1, was" "$log" || { shot "$shots/no-change.png"; fail "size $1 was not applied"; }
    close_window "Kestrum Preferences" CancelButton
    # Points at 96 dpi, rounded down as the client's font height is.
    echo "DejaVu Sans:$(($1 * 96 / 72))" >"$report.font"
}

# restart_at POINTS: the client ended and started again with the
# connection settings naming that size too (the login and new account
# windows, before a user's choice applies, take theirs), those two windows
# seen, and ann logged in again.
restart_at() {
    term_client "$client"
    ini=$data/Kestrum/Kestrum.ini
    sed -i '/^default_font_size /d' "$ini"
    printf 'default_font_size %s\r\n' "$1" >>"$ini"
    # A new process counts its reports from 1.
    mv "$report" "$shots/${pre}report-before.txt"
    rm -f "$report.last"
    reports=0
    client_up
    see login "Kestrum Login"
    click widget "Kestrum Login" CreateButton
    see new-account "Create New User"
    new_account_help
    close_window "Create New User"
    click widget "Kestrum Login" c_username
    xdotool key ctrl+a
    xdotool type --delay 20 ann
    click widget "Kestrum Login" t_password
    xdotool key ctrl+a
    xdotool type --delay 20 annpw
    xdotool key Return
    wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the new login did not complete"
    see main "Kestrum - Ann"
}

# Every window of the client, at the default font and then at 16 and 22
# points: the login and new account windows were seen before the login.
walk_every() {
    for points in default 16 22; do
        echo "font round: $points"
        if [ "$points" != default ]; then
            pre=${points}pt-
            tabs=0
            set_font "$points"
            restart_at "$points"
        fi
        walk_tool_window
        walk_menus
        walk_lists
        walk_message
    done
}

"walk_$part"
term_client "$client"
[ "$part" = lists ] || { stop_openbox; exit "$status"; }
client_status=$status

# The installer of a package, as install_windows runs it: its licence, then
# the installation window.
# A report of its own: the installer is another process, counting its reports from 1.
report=$shots/install-report.txt
export KESTRUM_WIDGET_REPORT=$report
reports=0
pkg=$data/pkg
mkdir -p "$pkg"
cp "$program/MivraClient" "$pkg/"
cp "$(dirname "$0")/../../../distfiles/license.txt" "$pkg/license.txt"
# Nobody has chosen a font for it yet: its windows are checked but for the font.
(
    unset KESTRUM_WIDGET_FONT
    export XDG_DATA_HOME=$data/install-home XDG_CONFIG_HOME=$data/install-config
    cd "$pkg" && LD_PRELOAD=$client_preload exec ./MivraClient -setup -stop
) >"$shots/install.out" 2>"$shots/install.err" &
client=$!
wait_for 100 grep -q '^ready$' "$report" || fail "the report hook did not start in the installer (see $shots/install.err)"
see licence "Kestrum License"
click widget "Kestrum License" Yes
see install "Kestrum Installation"
# Ended in the middle of its questions: how it ends is not what the walk looks at.
term_client "$client"
stop_openbox
exit "$client_status"
