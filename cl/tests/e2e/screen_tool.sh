# screen_tool.sh PROGRAM_FOLDER SHOTS: the runs' screen tool (kestrum-screen)
# on a display of its own, against ImageMagick's import: the same pixels in
# its shot, the same sum twice for a screen that stays, another once the
# screen changes.
set -u
. "$(dirname "$0")/session.sh"
program=$1
shots=$2
mkdir -p "$shots"
# A plaid of two colours over the whole root window, drawn once xsetroot ends.
xsetroot -mod 3 5 -fg '#336699' -bg '#ffcc00' || fail "xsetroot did not draw the root window"
first=$(screen sum) || fail "no sum of the screen"
[ "$(screen sum)" = "$first" ] || fail "the sum of a screen that stayed changed"
echo "sums alike"
screen shot "$shots/tool.png" || fail "no shot of the screen"
import -window root "$shots/import.png" || fail "import took no shot"
# rgb_of FILE: the picture's pixels as ImageMagick reads them.
rgb_of() { convert "$1" -depth 8 rgb:- | md5sum; }
[ "$(rgb_of "$shots/tool.png")" = "$(rgb_of "$shots/import.png")" ] || fail "the shot's pixels are not import's"
echo "shot of $(convert "$shots/tool.png" -format '%w %h' info:)"
echo "pictures alike"
xsetroot -solid '#336699' || fail "xsetroot did not draw the root window"
[ "$(screen sum)" != "$first" ] || fail "the sum stayed when the screen changed"
echo "sum changed"
