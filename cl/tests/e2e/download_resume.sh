# download_resume.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: bob sends alice a
# file of 300000 bytes; mivra-probe downloads it through alice's cache,
# stopping after 100000 bytes, then resumes from there, then asks again with
# the whole file held and gets an empty body.
set -u
program=$1
data=$2
shots=$3
port=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
post() { curl -s -m 10 --http0.9 -d "$1" "http://127.0.0.1:$port/"; }
login() { post "r_login=1&user=$1&pass=$2&v1=2.6b" | sed -n 's/^user_data \([^:]*:\)\{4\}\([^:]*\).*/\2/p'; }
mkdir -p "$shots"
head -c 300000 /dev/urandom >"$shots/att.bin"
bob=$(login bob pw-b)
[ -n "$bob" ] || fail "bob's login gave no token"
curl -s -m 10 --http0.9 -F v1=2.6b -F "tok=$bob" -F cmd=u_send_message -F extra_display=alice \
    -F "attach=@$shots/att.bin" "http://127.0.0.1:$port/" >"$shots/sent.txt"
alice=$(login alice pw-a)
[ -n "$alice" ] || fail "alice's login gave no token"
post "v1=2.6b&tok=$alice&cmd=cmd_all_messages&mid_from=1" >"$shots/alice-messages.txt"
mid=$(sed -n 's/^message2 \([0-9]*\):.*/\1/p' "$shots/alice-messages.txt" | tail -n 1)
[ -n "$mid" ] || fail "no message in alice's list"
download() {
    XDG_DATA_HOME=$data timeout 60 "$program/mivra-probe" download 127.0.0.1 "$port" alice pw-a \
        "cmd=msg_attachment&mid=$mid&aid=0" --out "$shots/got.bin" "$@"
}
has() { grep -qx "$1" "$2" || fail "no line \"$1\" in $2: $(cat "$2")"; }
download --stop-at 100000 >"$shots/run1.out" 2>&1 || fail "the first run failed: $(cat "$shots/run1.out")"
has "stopped 100000" "$shots/run1.out"
[ ! -e "$shots/got.bin" ] || fail "a stopped run wrote the file"
download >"$shots/run2.out" 2>&1 || fail "the second run failed: $(cat "$shots/run2.out")"
for line in "from_byte 100000" "X-From-Byte 100000" "body 200000" "done 300000"; do has "$line" "$shots/run2.out"; done
cmp "$shots/got.bin" "$shots/att.bin" || fail "the resumed file differs"
rm -f "$shots/got.bin"
download >"$shots/run3.out" 2>&1 || fail "the third run failed: $(cat "$shots/run3.out")"
for line in "from_byte 300000" "X-From-Byte 300000" "body 0" "done 300000"; do has "$line" "$shots/run3.out"; done
cmp "$shots/got.bin" "$shots/att.bin" || fail "the file from the cache differs"
for n in 1 2 3; do echo "run $n:"; cat "$shots/run$n.out"; done
