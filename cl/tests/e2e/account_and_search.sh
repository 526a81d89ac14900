# account_and_search.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT BOB_UID: run
# inside xvfb-run. The login window's "Create New Account" opens the
# account window built from the server's form; carol's account is made
# there, the login window then holds her name and she logs in. Then alice,
# with bob on her list, renames him "Bobby" in the friend editor; the name
# comes back with her next login.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
bob_uid=$5
has() { grep -qF -- "$1" "$log"; }
widget_report

# Bob on alice's list, and not the first administrator.
tok=$(login alice alicepw)
[ -n "$tok" ] || fail "alice's login over curl gave no token"
post "v1=2.6b&tok=$tok&u_friends_add=1&uid=$bob_uid&hid=1&display=Bob" | grep -q "result success" ||
    fail "bob was not added"
post "v1=2.6b&tok=$tok&cmd=u_friends_del&hid=1&uid=1&display=Ann" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
# The fields as the server lists them for a new account, in order.
account_fields

# 1. The account window from the login window.
open_account_window
shot "$shots/account.png"
fill_account carol Carol
shot "$shots/account-filled.png"
create_account
carol=$(main_window 'Kestrum - Carol' 150)
[ -n "$carol" ] || { shot "$shots/no-carol.png"; fail "carol did not log in from the login window"; }
echo "carol logged in"
wait_for 100 has "Login Complete Finished" || fail "carol's login did not complete"

# log_out: Ctrl+L in the main window ($1), once it has settled (the
# quick-message window, which takes the focus when it shows, has docked)
# and holds the client's focus; $win is the login window then.
log_out() {
    wait_for 100 main_settled "$1" ||
        { shot "$shots/not-settled.png"; fail "the main window did not fill the work area: $(xprop -root _NET_WORKAREA)"; }
    log_out_by_keys "$1"
}
# alice_logs_in: the login window ($win) logs alice in; $main is her window.
alice_logs_in() {
    done_before=$(grep -c "Login Complete Finished" "$log")
    xdotool windowactivate --sync "$win"
    # The password box has the focus when a name is there: the name box is before it.
    xdotool key shift+Tab ctrl+a
    xdotool type --delay 20 alice
    xdotool key Tab ctrl+a
    xdotool type --delay 20 alicepw
    xdotool key Return
    main=$(main_window 'Kestrum - Alice' 150)
    [ -n "$main" ] || { shot "$shots/no-alice.png"; fail "no window \"Kestrum - Alice\""; }
    wait_for 150 sh -c "[ \$(grep -c 'Login Complete Finished' '$log') -gt $done_before ]" ||
        fail "alice's login did not complete"
}

# alice_after WIN: the main window WIN logs out, alice logs in and bob
# reaches her offline list; the login's friend line for him is printed.
alice_after() {
    log_out "$1"
    wait_for 50 has "Logout Complete" || fail "the logout did not complete"
    lines=$(wc -l <"$log")
    alice_logs_in
    wait_for 100 sh -c "tail -n +$((lines + 1)) '$log' | grep -q 'putting 1 friends in offline'" ||
        fail "bob did not reach alice's offline list"
    tail -n +$((lines + 1)) "$log" | grep -m 1 "Reply line \[f\] 1:$bob_uid:" | sed 's/^.*Reply line/friend line:/'
    show_friends_tab
    wait_maximized "$main"
    wait_for 100 main_settled "$main" ||
        { shot "$shots/not-settled.png"; fail "the main window did not fill the work area: $(xprop -root _NET_WORKAREA)"; }
}

# 2. Alice renames bob.
alice_after "$carol"
xdotool windowactivate --sync "$main"
# Bob's row of the offline list, where the list shows it.
row_place 'Kestrum - Alice' offline Bob
pick_from_row_menu $row_at "Rename Bob"
editor=$(visible_window 'Modify Friend - Bob' 50)
[ -n "$editor" ] || { shot "$shots/no-editor.png"; fail "no window \"Modify Friend - Bob\""; }
shot "$shots/editor.png"
xdotool windowactivate --sync "$editor"
xdotool key ctrl+a
xdotool type --delay 20 Bobby
# Enter in the name goes on to the identity, Enter there saves.
xdotool key Return Return
wait_for 100 window_gone '^Modify Friend - Bobby$' ||
    { shot "$shots/editor-stays.png"; fail "the friend editor did not close after the save"; }
wait_for 50 sh -c "tail -n +$((lines + 1)) '$log' | grep -qF 'cmd_set_friend'" || fail "no cmd_set_friend request"
echo "friend editor: saved"
# The list is drawn again with the entry the server gave back.
wait_for 50 sh -c "tail -n +$((lines + 1)) '$log' | grep -q 'putting 1 friends in offline'" ||
    fail "the offline list was not drawn again after the save"
shot "$shots/renamed.png"

# 3. The next login lists him as Bobby.
alice_after "$main"
shot "$shots/renamed-after-login.png"
end_client "$client"
