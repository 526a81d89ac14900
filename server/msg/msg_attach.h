// Message attachments from a request's uploads or from a stored message,
// drafts of the current user, and the sent copy kept in the sender's store.
#pragma once

struct umessage_parameters;
struct umsg;

constexpr int ATTACH_MIN_SIZE = 3; // uploads of fewer bytes are no attachment

// "attach" for field 0, else "attach%d" with n + 1 (static, next call overwrites).
const char* cmd_attach_var(int n);
// Logs each upload of the form under a name other than the first fields_read
// attachment names, which are the ones read.
void cmd_attach_log_unread(int fields_read);
// 1 when the field holds an upload of this request larger than two bytes.
int cmd_attach_present(const char* field);
// 1 when the form asks to forward the attachments of the stored message attachf.
int cmd_forward_asked();

// Fills the block's attachment slots from the uploads (names and types stay
// the form's; the contents are owned). 1, or 0 with the reason in err (5000
// bytes) and no contents held.
int cmd_parse_incoming_attachments(umessage_parameters* p, char* err);
// Puts the attachment files of the stored message attachf into the form's
// attachment fields. 1 on success or when nothing is to be forwarded, else 0
// with the reason in err.
int cmd_parse_incoming_forwarded_attachments(char* err);
int cmd_free_att_data(umessage_parameters* p);      // the contents; 0
int cmd_free_att_data_full(umessage_parameters* p); // names, types and contents; 0

// Stores the block as a draft of the current user and answers. The new
// number, or 0 with the reason in err.
int cmd_save_draft(umessage_parameters* p, char* err);
// Fills and shows the compose page from a draft of the current user.
void cmd_show_draft(int mid, const char* text);
umsg* cmd_show_draft_msg(); // the draft being shown; null when none

// Stores the sent copy in user uid's store with the delivery's status text in
// place of the sender's name. link (5000 bytes, or null) gets a link to it;
// with report a failure sets message3. The copy's number, or 0.
int cmd_record_sent_message(const umessage_parameters* p, int uid, const char* status, char* link, int report);

// The attachment links of a stored message into links_var, their count into count_var.
void cmd_tpl_set_attachments(const umsg* m, const char* links_var, const char* count_var);
