// One-time values of the browser forms that store something (a message, an
// article, a chat line, an account, a group): each form page carries a fresh
// value, and a second arrival of the same value (a reload of the answer, Back
// and send again, a double click) stores nothing and gets the first
// arrival's page again. The desktop client sends none and is not asked.
#pragma once

#include <cstdint>

struct chan;

constexpr int ONCE_MAX = 2000;                  // values remembered; the oldest give way
constexpr int64_t ONCE_BODY_MAX = 256 * 1024;   // bytes of a first answer kept to show again
constexpr int64_t ONCE_KEPT_MAX = 16 << 20;     // bytes of all answers kept; beyond, a note stands for one

void cmd_form_once_set();            // the template value "once": a fresh value for the form shown
// At the start of a browser request: 1 when its value came before, and the
// page of the first arrival (or, while that one is still answered, a note)
// is in the reply buffer; 0 lets the request run.
int cmd_form_once_repeat(chan* c);
void cmd_form_once_stored();         // the request stored what its form sent
void cmd_form_once_failed();         // a failure answer: nothing stands, the form may come again
// The request's answer as it leaves (hsend): kept for the value when the
// request stored, else the value is forgotten.
void cmd_form_once_answered(const chan* c, const char* content_type, const char* body, int64_t len);
void cmd_form_once_free();           // forgets every value (shutdown, tests)
