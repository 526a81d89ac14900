#include "core/compose.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/times.h"
#include "core/wrap.h"

namespace cl {

namespace {
const char* const kCRLF = "\r\n";
}  // namespace

bool IsLocalDraft(int mid) { return mid >= kLocalDraftBase; }

int ServerDraftMid(int mid) { return mid > 0 && !IsLocalDraft(mid) ? mid : 0; }

int NextLocalDraftMid() {
    TLogin::Members& login = TLogin::self();
    if (login.last_local_draft_mid < kLocalDraftBase) login.last_local_draft_mid = kLocalDraftBase;
    login.last_local_draft_mid++;
    InfoFileWrite();
    return login.last_local_draft_mid;
}

bool StoreLocalDraft(const message& m) {
    if (m.mid <= 0 || !MessageCacheAdd(m, true)) return false;
    TMain_Menu::message_arrival_state& s = TMain_Menu::ArrivalState();
    s.stored_already = true;
    TMain_Menu::NewMessage(m);
    s.stored_already = false;
    return true;
}

std::string ComposeSignaturePart(const std::string& signature) {
    return signature.empty() ? std::string() : kCRLF + signature;
}

std::string ComposeNewText(const std::string& signature) { return ComposeSignaturePart(signature); }

compose_text ComposeReplyText(const std::string& date, const std::string& author, const std::string& text,
                              const std::string& signature, bool reply_below, bool signature_below) {
    const std::string q = LangAnsiStringf("On %s, %s said:", date.c_str(), author.c_str()) + kCRLF +
                          QuoteMessage(text) + kCRLF;
    const std::string s = ComposeSignaturePart(signature);
    compose_text r;
    if (reply_below || signature_below) {
        const std::string front = reply_below ? "" : kCRLF;
        r.text = front + q + kCRLF + s;
        if (reply_below) r.caret = static_cast<int>(q.size());
    } else {
        r.text = s + kCRLF + kCRLF + q;
    }
    return r;
}

PartList RPostParts(const compose_post& p) {
    PartList parts;
    if (!p.edit) {
        int n = 0;
        for (const auto& [name, content] : p.files) {
            n++;
            AddMimeFileArg(parts, n == 1 ? "attach" : "attach" + std::to_string(n), name, content);
        }
    }
    if (p.article >= 0) AddMimeArg(parts, "item", std::to_string(p.article));
    AddMimeArg(parts, "cmd", "r_post");
    AddMimeArg(parts, "r_post", "r_post");
    AddMimeArg(parts, "subject", p.subject);
    AddMimeArg(parts, "message", p.text);
    AddMimeArg(parts, "gid", p.gid_text);
    AddMimeArg(parts, "hid", p.hid_text);
    if (p.save_draft) AddMimeArg(parts, "save_draft", "true");
    // A local draft lives only here: the server never hears its id.
    if (const int server_mid = ServerDraftMid(p.draft_mid)) AddMimeArg(parts, "draft_mid", std::to_string(server_mid));
    if (p.edit) AddMimeArg(parts, "edit_item", std::to_string(p.article));
    return parts;
}

std::string ArticleToGroup(int article) { return std::to_string(article >= 0 ? ~article : -1); }

int ArticleFromToGroup(const std::string& to_group) {
    const int v = FirstIntValueFrom(to_group);
    return v < -1 ? ~v : -1;
}

message LocalDraftRecord(int mid, const user& own, std::int64_t now, const std::tm& local) {
    message m;
    m.from = own;
    m.mid = mid;
    m.is_read = m.is_shown = true;
    m.msg_type = 3;
    m.is_marked = true;
    m.read_time = now;
    m.send_time = TimeString(local);
    m.send_date = DateString(local);
    return m;
}

message ComposeDraftRecord(int mid, const user& own, std::int64_t now, const std::tm& local, const group& g,
                           const std::string& hid_text, const std::string& gid_text, int article,
                           const std::string& subject, const std::string& text) {
    message m = LocalDraftRecord(mid, own, now, local);
    m.to_display = g.title;
    m.real_to_hid = hid_text;
    m.real_to_uid = gid_text;
    m.to_group = ArticleToGroup(article);
    m.body = text;
    m.subject = subject;
    return m;
}

message IMDraftRecord(int mid, const user& own, std::int64_t now, const std::tm& local, const std::string& to_text,
                      const std::string& subject, const std::string& text, const std::vector<std::string>& files) {
    message m = LocalDraftRecord(mid, own, now, local);
    m.body = text;
    m.to_display = to_text;
    m.subject = subject;
    for (const std::string& f : files) {
        MessageAttachment a;
        a.name = f;
        m.attachments.push_back(a);
    }
    return m;
}

bool IsGatewaySender(const user& from) {
    return from.uid == kEmailUid && !from.user_name.empty() && !IsEmailAddress(from.user_name);
}

im_reply_text IMReplyText(const message& m, const std::string& body, bool forward, bool sent,
                          const std::string& own_display, const im_reply_prefs& p) {
    im_reply_text r;
    const std::string& sig = p.signature == "\n" || p.signature == kCRLF ? std::string() : p.signature;
    const std::string s = sig.empty() ? std::string() : kCRLF + sig;
    if (!forward && !(m.from.uid > 0 || m.from.uid == kEmailUid)) {
        r.text = body + s;
        return r;
    }
    r.prepared = true;
    std::string before, after;
    if (p.signature_below || p.reply_below) {
        if (!s.empty()) after = kCRLF + s;
        if (!p.reply_below) before = kCRLF;
    } else {
        before = s + kCRLF + kCRLF;
    }
    if (forward && m.msg_type == 1) {
        r.text = body;
        return r;
    }
    std::string q;
    if (forward) q = p.quote_forward ? QuoteMessage(body) : body;
    else if (IsGatewaySender(m.from) ? p.quote_gateway_replies : p.quote_replies) q = QuoteMessage(body);
    const std::string& name = sent ? own_display : m.from.display;
    if (q.empty()) {
        r.text = before + after;
    } else {
        const std::string head =
            m.send_time.empty()
                ? LangAnsiStringf("%s wrote on %s:", name.c_str(), m.send_date.c_str())
                : LangAnsiStringf("%s wrote at %s on %s:", name.c_str(), m.send_time.c_str(), m.send_date.c_str());
        r.text = before + head + kCRLF + q + after;
    }
    r.after = after.size();
    return r;
}

std::string IMReplySubject(const std::string& subject, bool forward) {
    return forward ? subject : AddRePrefix(subject);
}

}  // namespace cl
