// Online states of users. Until the state table is built a user is online
// while logged in here and offline otherwise.
#pragma once

constexpr int USER_STATE_OFFLINE = 1;
constexpr int USER_STATE_ONLINE = 2;

int user_state_get(int hid, int uid);
