// Selecting messages of one store: by folder, user folder, trash, unread and
// marked status, free-text search and paging, newest or oldest first. The
// 34-byte slots of each bucket are filtered before any record line is
// decoded. Also the compact status of a range of ids for the desktop
// client's message cache, and the next or last readable message.
#pragma once

#include "safe.h"

struct umsg;
struct qmalloc_pool;

// View parameters: want_folder -1 every folder, -2 folders 0 and 1, else that
// folder id (view 0 also takes delayed sendings of folder 4, view 1 the
// reminders a user set for his own messages; slot_only: both take every
// folder 4 message); unread and marked only together take every draft and
// reminder and drop what is read and not marked; want_trash 0 drops the
// trash, 1 keeps only the trash; want_user_folder below 0 takes every one.
int umsg_do_this_one(int folder_id, int folder_num, int is_read, int is_marked, int is_trash, int is_sent_reminder,
                     int want_folder, int want_user_folder, int want_trash, int unread_only, int marked_only,
                     int slot_only);

// Over the 500 slots of the bucket whose first id is first_id: with list, the
// number of slots in the view with their ids and record offsets (arrays of
// 500); without it, 1 when some slot is in the view, else 0.
int umsg_get_search_msg_list(int* offsets, int first_id, int* ids, int list, const char* slots, int want_folder,
                             int want_user_folder, int want_trash, int unread_only, int marked_only);

// 1 when word occurs, without case, in an attachment name of m.
int search_match_att_names(const umsg* m, const char* word);

// The selected messages (see the header comment). pool: records are decoded
// into it; without a pool, records of the list are separate blocks that the
// caller frees (umsg_free) and unselected ones are freed here. start_id -1:
// newest first from the last id; otherwise oldest first from the larger of it
// and the store's lowest first id. list (max + 500 entries) and ids may be
// null. The five counters are set to 0 first: unread received, sent,
// received, all search hits, selected with attachments (each may be null).
// Search words: with match_all every word must occur, else one; search_text
// is looked for in the sender's name of a received message, the recipients'
// names of any other. one_bucket: only the bucket of the start id. A
// page_start of 0 or more without search asks for quick paging: only the
// entries of [page_start, page_start + page_size) counted from the newest
// (oldest first: from the first found) carry records, the others ids only.
// Returns the number of entries, ordered oldest to newest.
int umsg_get_list(qmalloc_pool* pool, int uid, int want_folder, int want_user_folder, int want_trash,
                  int unread_only, int marked_only, int start_id, umsg** list, int* ids, int max, int* num_unread,
                  int* num_sent, int* num_received, int* num_hits, int* num_with_att, char** words, int num_words,
                  int match_all, const char* search_text, int one_bucket, int page_start, int page_size);

// The first message outside the trash with an id of at least *mid (unread
// only when asked), any folder; its id into *mid. A separate record (umsg_free), or null.
umsg* umsg_read_next(int uid, int* mid, int unread_only);
// The readable message with the highest id; a separate record (umsg_free), or null.
umsg* umsg_read_last(int uid);

// Status of ids first..last for buckets changed after modified_after: per
// bucket "<status_word> <from> <to> " through pr and then 5 bytes per id in
// base64 lines of at most 4490 characters through out (flags: 1 in use, 2
// read, 4 marked, 8 trash, 16 replied; then the slot time, least significant
// byte first); a bucket file that is gone gives "<removed_word> <from>
// <to>\r\n". Nothing when the store did not change after modified_after. 1.
int umsg_give_message_status(int uid, const char* status_word, const char* removed_word, print_fn out, printf_fn pr,
                             int first, int last, int modified_after);
