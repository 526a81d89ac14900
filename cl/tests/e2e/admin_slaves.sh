# admin_slaves.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# The probe logs ann in to the real server on PORT and shows the
# administration window on its slave page (admin_slaves.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
admin_probe_shot "$4" slaves "$shots/admin_slaves.png" --login ann annpw
stop_openbox
exit 0
