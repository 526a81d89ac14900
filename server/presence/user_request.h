// Talk requests and chat invitations waiting for a logged-in user, and the
// checks that decide whether a talk request may be made. A request is one
// text: "talk hid:tid:uid:display" (the display runs to the end and may hold
// colons) or "chat tid:hid:gid:room:inviter:invitee" with the three names
// line-escaped so that they hold no colon. Requests live only in memory.
#pragma once

struct loggedin;

constexpr int USER_REQUESTS_MAX = 5; // waiting at once per user

struct user_request {
    char* text; // owned
    user_request* next;
};

// Parses a request text. Talk: a talk id, b requester's host id, c
// requester's user id, chat 0, display the requester's display. Chat: a
// invitation number, b room's host id, c room's group id, chat 1, display
// the inviter, second the room, third the invitee (decoded). Any output may
// be null; texts go into buffers of 5000 bytes. 1 for a valid form.
int user_parse_request(const char* text, int* a, int* b, int* c, int* chat, char* display, char* second,
                       char* third);
int user_requests_count(const loggedin* r);
// Appends text to local user uid's list: 1, or 0 with the reason in err (5000 bytes, may be null).
int user_add_request(int uid, const char* text, char* err);
// Removes the first request of login (hid, uid) whose parsed a and b match; 1.
int user_request_free(int hid, int uid, int b, int a);
void user_free_requests(user_request* list);

// 1 when (from_hid, from_uid) may ask (to_hid, to_uid) for a talk; else 0
// with the reason in err (5000 bytes). deferred: the request goes out late,
// so the recipient may have gone meanwhile.
int user_can_accept_request_talk(int from_hid, int from_uid, const char* from_display, int to_hid, int to_uid,
                                 int deferred, char* err);
// Queues the talk request for the recipient and pushes it to his client: 1, or 0 with the reason in err.
int user_request_talk(int from_hid, int from_uid, const char* from_display, int tid, int to_hid, int to_uid,
                      char* err);
