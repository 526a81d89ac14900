# friend_added_after_login.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann, logged in with no friend but herself, adds bob by his user
# name ("Add Friend >>", "By Specifying User Name or Email Address"), then
# every local user ("Add all Local users to friends list", which brings
# carol); each one's web login and logout over curl reach her lists by push
# within 2 s.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

# putting LIST: how many friends the client last put in that list.
putting() { sed -n "s/.*putting \([0-9]*\) friends in $1\$/\1/p" "$log" | tail -n 1; }
# puts LIST N TENTHS: true once the client's last count of that list is N, within the limit.
puts() { wait_for "$3" sh -c "[ \"\$(sed -n 's/.*putting \([0-9]*\) friends in $1\$/\1/p' '$log' | tail -n 1)\" = $2 ]"; }

# comes_and_goes USER PASSWORD ONLINE: USER logs in over curl and ann's
# online list grows to ONLINE within 2 s; then he logs out and it falls back.
comes_and_goes() {
    cg_tok=$(login "$1" "$2")
    [ -n "$cg_tok" ] || fail "$1's login gave no token"
    puts online "$3" 20 || { shot "$shots/no-$1-online.png"; fail "$1's login was not pushed within 2 s (online list: $(putting online))"; }
    shot "$shots/$1-online.png"
    post "v1=2.6b&tok=$cg_tok&cmd=cmd_logout" >/dev/null
    puts online $(($3 - 1)) 20 || { shot "$shots/no-$1-offline.png"; fail "$1's logout was not pushed within 2 s (online list: $(putting online))"; }
}

ann_logs_in
wait_maximized "$main"
show_friends_tab
puts online 1 50 || fail "ann's lists did not come (online list: $(putting online))"

# Bob by his user name.
hook_click widget "Kestrum - Ann" AddFriendButton
hook_click item "(menu)" "By Specifying User Name or Email Address" "$shots/1-add-menu.png"
add=$(visible_window "Add Friend - " 100)
[ -n "$add" ] || fail "no window \"Add Friend - \""
activate "$add"
hook_click widget "Add Friend - " t_name
xdotool type --delay 20 Bob
hook_click widget "Add Friend - Bob" t_email
xdotool type --delay 20 bob
hook_click widget "Add Friend - Bob" OKButton "$shots/2-add-bob.png"
puts offline 1 100 || { shot "$shots/no-bob.png"; fail "bob did not reach the offline list"; }
comes_and_goes bob bobpw 2

# Every local user: carol is the one not yet on the list.
hook_click widget "Kestrum - Ann" AddFriendButton
hook_click item "(menu)" "Add all Local users to friends list" "$shots/3-add-all-menu.png"
puts offline 2 100 || { shot "$shots/no-carol.png"; fail "carol did not reach the offline list"; }
comes_and_goes carol carolpw 2
shot "$shots/4-done.png"
end_client "$client"
