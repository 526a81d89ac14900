// Chat-room pages, entering, listening and leaving. The saying, room and
// talk command headers come with it, since the presence and group stores
// reach all chat commands through this one header.
#pragma once

#include "cmd_chat_room.h"
#include "cmd_chat_say.h"
#include "cmd_talk.h"

struct chan;

// Host command chat_leave from server hid (already authenticated).
void cmd_remote_chat_leave(chan* c, int hid);
