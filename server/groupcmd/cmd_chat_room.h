// Chat-room creation and settings, the user list, ignoring and invitations.
#pragma once

struct chan;

// Whether viewer (hid, uid) in room gid ignores (ohid, ouid); until rooms keep
// ignore marks nobody is ignored: 0.
int cmd_is_ignoring_user(int gid, int hid, int uid, int ohid, int ouid);

// Host command chat_invite from server hid (already authenticated).
void cmd_remote_chat_invite(chan* c, int hid);
