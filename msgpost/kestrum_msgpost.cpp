#include "kestrum_msgpost.h"

#include "cgilib.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "safe.h"
#include "vesk_tcp.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace msgpost {

namespace {

constexpr const char* program_name = "msgpost";
constexpr const char* program_name_long = "Instant Message";
constexpr const char* program_version = "1.0b";
constexpr int LINE_CHARS = 998;
constexpr int ENCODE_LIMIT = 99996;

struct CL_Option {
    int gui_only;
    const char* name;
    const char* value;
};

// In the order the usage text lists them; the gui_only rows are accepted
// for scripts written for the desktop client's sender and change nothing.
const CL_Option cl_options[] = {
    {1, "-show", "Show message sending window while sending message"},
    {1, "-no_send", "Show the message sending window and don't send until you click the send button"},
    {0, "-file (file name)", "Use contents of specified file as message contents"},
    {0, "-attach (file name)", "Attach the specified file to the message"},
    {1, "-encrypt",
     "Override default encrypt preference. Public key encrypt the message. This option can not be used in "
     "conjunction with the -user, -pass, and -server options."},
    {1, "-sign",
     "Override default sign preference. Digitally sign the message. This option can not be used in conjunction "
     "with the -user, -pass, and -server options."},
    {1, "-no_encrypt",
     "Override default encrypt preference. Do not public key encrypt the message. This option can not be used in "
     "conjunction with the -user, -pass, and -server options."},
    {1, "-no_sign",
     "Override default sign preference. Do not digitally sign the message. This option can not be used in "
     "conjunction with the -user, -pass, and -server options."},
    {1, "-focus",
     "Switch focus to the Windows application. If you use the -no_send or -show option this will be on by "
     "default. This option is useful if you are signing the message such that the program would prompt you for "
     "your password."},
    {1, "-no_focus",
     "Don't switch focus to the Windows application. If you use the -no_send or -show option this will be on by "
     "default"},
    {0, "-no_prompt", "Don't read message contents from console even when no message specified"},
    {0, "-quiet", "Don't print any progress messages"},
    {0, "-debug", "Print debugging messages"},
    {0, "-user (user name)", "Log into server as name to send the message"},
    {0, "-pass (password)", "Matching password for -user option"},
    {0, "-pass_file (file name)",
     "Read the password from the first line of this file instead (or set MSGPOST_PASS), so that it is not "
     "shown in the process list"},
    {0, "-server (server)", "Server name to log into with -user and -pass options"},
    {0, "-ca_file (file name)",
     "Trust the certificates in this file for an https:// server instead of the system's certificate store"},
    {0, "-from (user name)",
     "Pretend to be this user sending the message instead of user specified by -user option. This option will "
     "only work if you have administrator permission"},
    {0, "-time_out (time out in seconds)", "If not reponse is received after this long, give up."},
    {1, "-match_user (user name)",
     "Used if you have multiple instances running on this machine. Sends using the instance logged in with this "
     "user name"},
    {1, "-match_host (server name)",
     "Used if you have multiple instances running on this machine. Sends using the instance connected to this "
     "server name"},
};

struct HttpArg {
    char* val;
    int size;
};

struct run_settings {
    const char* recipients = nullptr;
    const char* login_user = nullptr;
    const char* login_pass = nullptr;
    const char* pass_file = nullptr;
    const char* server = nullptr;
    const char* ca_file = nullptr;
    const char* from_user = nullptr;
    const char* match_user = nullptr;
    const char* match_host = nullptr;
    const char* body_file = nullptr;
    int time_out = 10;
    int quiet = 0;
    int dmsg_enabled = 0;
    int no_prompt = 0;
    int send_now = 1;
    int show_msg_window = 0;
    int sign = -1, focus = -1, do_encrypt = -1;
    const char* attachments[MAX_ATTACHMENTS] = {};
    int num_attachments = 0;
    char msg[MSG_SIZE] = {};
    int msg_len = 0;
    char host[REF_CHARS + 1] = {};
    int port = 8132;
    int is_ssl = 0;
    char full_ref[REF_CHARS + 1] = {};
    char password[REF_CHARS + 1] = {};
    HttpArg args[MAX_ARGS] = {};
    int num_args = 0;
    int64_t args_size = 0;
};

run_settings* S = nullptr;

// The four kinds of output line, all to standard output and flushed at once.
enum out_kind { OUT_TEXT, OUT_LINE, OUT_FAIL, OUT_DEBUG };

void say(out_kind kind, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
void say(out_kind kind, const char* fmt, ...) {
    // Debug lines are wanted even from a quiet run.
    if (kind == OUT_DEBUG ? !S->dmsg_enabled : S->quiet) return;
    char bf[LINE_CHARS + 2];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, LINE_CHARS + 1, fmt, ap);
    va_end(ap);
    static const char* const heads[] = {"", "* ", "- ", "* "};
    fputs(heads[kind], stdout);
    fputs(bf, stdout);
    if (kind != OUT_TEXT) fputs("\n", stdout);
    fflush(stdout);
}

// Progress text as it is, progress line, failure line, debug line.
template <class... A> void pmsg(const char* fmt, A... a) { say(OUT_TEXT, fmt, a...); }
template <class... A> void ppmsg(const char* fmt, A... a) { say(OUT_LINE, fmt, a...); }
template <class... A> void fail_msg(const char* fmt, A... a) { say(OUT_FAIL, fmt, a...); }
template <class... A> void dmsg(const char* fmt, A... a) { say(OUT_DEBUG, fmt, a...); }

void show_usage() {
    printf("%s (%s) %s Description:\n\n", program_name, program_name_long, program_version);
    printf("This will send an instant message assuming you already have the\n"
           "Windows client running on this machine and you are already logged in to it.\n"
           "If you don't have the Windows client running on this machine, you can use\n"
           "the -user, -pass, and -server options to connect directly to the\n"
           "server and authenticate yourself to send messages.\n"
           "If you don't specify any message contents, then the message\n"
           "contents are read from the console (standard input)\n"
           "\n"
           "All informational output is logged with a * as first character.\n"
           "This first character of the final messages is a '+' on success or a '-' on failure\n"
           "This program returns 0 on success, 1 on a generic error, 2 on a time-out error\n"
           "\n"
           "Usage:\n");
    printf("  %s [options] (recipient list) [message contents]\n\n", program_name);
    printf("Valid Options:\n");
    for (const CL_Option& o : cl_options)
        if (!o.gui_only) printf("%s\n        %s\n\n", o.name, o.value);
    printf("\nExamples:\n");
    printf("  %s -server http://kestrum.example.com -user alice -pass secret bob Hello there\n"
           "Sends the message \"Hello there\" to the user bob.\n\n",
           program_name);
    printf("  %s -server http://kestrum.example.com -user alice -pass secret -file msg.txt bob\n"
           "Sends the contents of the file msg.txt to the user bob.\n",
           program_name);
    fflush(stdout);
}

// The option word of a table row: its name up to the value placeholder.
bool option_is(const CL_Option& o, const char* arg) {
    size_t n = strcspn(o.name, " ");
    return strlen(arg) == n && strncmp(o.name, arg, n) == 0;
}

const CL_Option* find_option(const char* arg) {
    for (const CL_Option& o : cl_options)
        if (option_is(o, arg)) return &o;
    return nullptr;
}

// Applies one option; its value (null for none) is the next argument.
void apply_option(const char* opt, const char* value) {
    run_settings& s = *S;
    struct flag {
        const char* name;
        int* field;
        int to;
    } flags[] = {
        {"-show", &s.show_msg_window, 1}, {"-no_send", &s.send_now, 0}, {"-encrypt", &s.do_encrypt, 1},
        {"-sign", &s.sign, 1},            {"-no_encrypt", &s.do_encrypt, 0}, {"-no_sign", &s.sign, 0},
        {"-focus", &s.focus, 1},          {"-no_focus", &s.focus, 0},     {"-no_prompt", &s.no_prompt, 1},
        {"-quiet", &s.quiet, 1},          {"-debug", &s.dmsg_enabled, 1},
    };
    for (const flag& f : flags)
        if (!strcmp(opt, f.name)) *f.field = f.to;
    struct text {
        const char* name;
        const char** field;
    } texts[] = {
        {"-file", &s.body_file},     {"-user", &s.login_user},           {"-pass", &s.login_pass},
        {"-pass_file", &s.pass_file}, {"-server", &s.server},            {"-ca_file", &s.ca_file},
        {"-from", &s.from_user},     {"-match_user", &s.match_user},     {"-match_host", &s.match_host},
    };
    for (const text& t : texts)
        if (!strcmp(opt, t.name)) *t.field = value;
    if (!strcmp(opt, "-attach") && s.num_attachments < MAX_ATTACHMENTS) s.attachments[s.num_attachments++] = value;
    if (!strcmp(opt, "-time_out")) s.time_out = atoi(value);
}

// The password: -pass, else the first line of -pass_file, else MSGPOST_PASS.
// 0 when the pass file cannot be read.
int find_password() {
    run_settings& s = *S;
    if (s.login_pass) {
        ncpy(s.password, s.login_pass, REF_CHARS);
    } else if (s.pass_file) {
        FILE* f = fopen(s.pass_file, "r");
        if (!f) {
            fail_msg("Can not read \"%s\"", s.pass_file);
            return 0;
        }
        if (!fgets(s.password, REF_CHARS + 1, f)) s.password[0] = 0;
        fclose(f);
        s.password[strcspn(s.password, "\r\n")] = 0;
        s.login_pass = s.password;
    } else if (const char* env = getenv("MSGPOST_PASS")) {
        ncpy(s.password, env, REF_CHARS);
        s.login_pass = s.password;
    }
    return 1;
}

void free_args() {
    for (int i = 0; i < S->num_args; i++) d_free(S->args[i].val);
    S->num_args = 0;
    S->args_size = 0;
}

// The request's lengths are counted in int.
constexpr int64_t MAX_REQUEST = 1000000000;

// 0 when the part would make the request too large to send.
int add_part(const char* head, const char* data, int64_t data_len) {
    if (S->num_args >= MAX_ARGS) return 1;
    int64_t hl = static_cast<int64_t>(strlen(head));
    int64_t size = hl + data_len + 2;
    if (S->args_size + size > MAX_REQUEST) return 0;
    char* p = static_cast<char*>(d_malloc(size + 1));
    if (!p) return 0;
    S->args_size += size;
    memcpy(p, head, static_cast<size_t>(hl));
    if (data_len) memcpy(p + hl, data, static_cast<size_t>(data_len));
    memcpy(p + hl + data_len, "\r\n", 3);
    S->args[S->num_args++] = {p, static_cast<int>(size)};
    return 1;
}

// A multipart text field with its raw value.
void add_arg(const char* name, const char* value) {
    char* head = stringf("Content-Disposition: form-data; name=\"%s\"\r\n\r\n", name);
    add_part(head, value, static_cast<int64_t>(strlen(value)));
}

// Reads the file whole; 0 when it cannot be opened or read completely.
int lib_file_read(const char* path, char** data, int64_t* length) {
    *data = nullptr;
    *length = 0;
    FILE* f = fopen(path, "rb");
    if (!f) {
        dmsg("Failed to read data from file {%s}\n", path);
        return 0;
    }
    struct stat st{};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_REQUEST) {
        fclose(f);
        dmsg("Failed to read data from file {%s}\n", path);
        return 0;
    }
    int64_t want = st.st_size, got = 0;
    char* bf = static_cast<char*>(d_malloc(want + 1));
    if (!bf) {
        fclose(f);
        return 0;
    }
    dmsg("Before reading %d bytes\n", static_cast<int>(want));
    while (got < want) {
        size_t piece = want - got > 4096 ? 4096 : static_cast<size_t>(want - got);
        size_t n = fread(bf + got, 1, piece, f);
        if (n == 0) break;
        got += static_cast<int64_t>(n);
    }
    fclose(f);
    if (got != want) {
        dmsg("Unexpected end of file reading {%s} (expected %d bytes, but only got %d\n", path,
             static_cast<int>(want), static_cast<int>(got));
        d_free(bf);
        return 0;
    }
    dmsg("After reading\n");
    bf[want] = 0;
    *data = bf;
    *length = want;
    return 1;
}

int add_mime_file_arg(const char* name, const char* path) {
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len)) return 0;
    char type[100];
    ncpy(type, lib_content_type(path), 99);
    char* head = stringf("Content-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\nContent-Type: %s\r\n\r\n",
                         name, lib_file_name_only(path), type);
    int added = add_part(head, data, len);
    d_free(data);
    return added;
}

// The multipart request from the prepared parts.
dbuf* mime_do() {
    const char* blocks[MAX_ARGS];
    int lens[MAX_ARGS];
    for (int i = 0; i < S->num_args; i++) {
        blocks[i] = S->args[i].val;
        lens[i] = S->args[i].size;
    }
    char boundary[200];
    ncpy(boundary, cgi_create_mime_boundary(blocks, lens, S->num_args), 199);
    dbuf* body = dbuf_new();
    for (int i = 0; i < S->num_args; i++) {
        dbuf_addf(body, "--%s\r\n", boundary);
        dbuf_addl(body, S->args[i].val, S->args[i].size);
    }
    dbuf_addf(body, "--%s--\r\n", boundary);
    dbuf* req = dbuf_new();
    dbuf_addf(req, "POST /kestrum HTTP/1.0\r\nContent-type: multipart/form-data; boundary=%s\r\n", boundary);
    dbuf_addf(req, "Content-Length: %d\r\n\r\n", body->used);
    dbuf_addl(req, body->data, body->used);
    dbuf_free(body);
    return req;
}

// The form fields in the order the server's handler reads them.
struct field {
    const char* name;
    const char* value;
};
int form_fields(field* out, const char* pass) {
    int n = 0;
    out[n++] = {"cmd", "u_send_message"};
    out[n++] = {"auth_user", S->login_user};
    out[n++] = {"auth_pass", pass};
    if (S->from_user) out[n++] = {"become_user", S->from_user};
    out[n++] = {"extra_display", S->recipients};
    out[n++] = {"fake_client", "true"};
    out[n++] = {"message", S->msg};
    return n;
}

// The whole request; null when an attachment cannot be read. The password
// can be given masked, for the debug line.
dbuf* build_request(const char* pass) {
    field fields[8];
    int n = form_fields(fields, pass);
    if (S->num_attachments == 0) {
        // A POST body, not a query, so that the password stays out of the
        // server's request line and out of logs that keep request lines.
        dbuf* body = dbuf_new();
        for (int i = 0; i < n; i++) {
            if (i) dbuf_addc(body, '&');
            encode(body, fields[i].name);
            dbuf_addc(body, '=');
            encode(body, fields[i].value);
        }
        dbuf* req = dbuf_new();
        dbuf_addf(req, "POST /kestrum HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: %d\r\n\r\n",
                  body->used);
        dbuf_addl(req, body->data, body->used);
        dbuf_free(body);
        return req;
    }
    for (int i = 0; i < n; i++) add_arg(fields[i].name, fields[i].value);
    for (int i = 0; i < S->num_attachments; i++) {
        char name[20];
        nsprintf(name, 19, i ? "attach%d" : "attach", i + 1);
        if (!add_mime_file_arg(name, S->attachments[i])) {
            fail_msg("Can't read attachment file \"%s\"", S->attachments[i]);
            free_args();
            return nullptr;
        }
    }
    dbuf* req = mime_do();
    free_args();
    return req;
}

int parse_and_report(const char* reply) {
    char text[RESULT_KEEP + 1];
    int r = parse_result(reply, text, RESULT_KEEP);
    if (r < 0) {
        fail_msg("Invalid reply receieved from server");
        return 1;
    }
    if (r == 0) {
        fail_msg("%s", text);
        return 1;
    }
    pmsg("+ %s", text);
    pmsg("\n"); // kept when a long text fills the line
    return 0;
}

// after_dots: the line of dots is ended first.
int timed_out(bool after_dots) {
    if (after_dots) pmsg("\n");
    fail_msg("No response received from server");
    return 2;
}

int send_do(const char* req, int64_t req_len) {
    int64_t deadline = tcp_now_ms() + static_cast<int64_t>(S->time_out) * 1000;
    ppmsg("Connecting to %s", S->full_ref);
    tcp_conn c;
    tcp_status st = new_socket(&c, S->host, S->port, deadline);
    if (st == TCP_TIMED_OUT) {
        tcp_close(&c);
        return timed_out(false);
    }
    if (st != TCP_OK) {
        tcp_close(&c);
        fail_msg("Could not connect to %s", S->full_ref);
        return 1;
    }
    if (!S->is_ssl && !c.loopback)
        fprintf(stderr, "Warning: the password goes unencrypted to %s; an https:// server reference protects it\n",
                S->full_ref);
    if (S->is_ssl) {
        char err[300];
        st = tcp_tls_start(&c, S->host, S->ca_file, deadline, err, 299);
        if (st == TCP_TIMED_OUT) {
            tcp_close(&c);
            return timed_out(false);
        }
        if (st != TCP_OK) {
            tcp_close(&c);
            fail_msg("Could not connect securely to %s (%s)", S->full_ref, err);
            return 1;
        }
    }
    st = send_it(&c, req, req_len, deadline);
    if (st != TCP_OK) {
        tcp_close(&c);
        if (st == TCP_TIMED_OUT) return timed_out(false);
        fail_msg("Couldn't send to %s", S->full_ref);
        return 1;
    }
    pmsg("* Sending ");
    char result[RESULT_KEEP + 1];
    int kept = 0;
    char bf[RESULT_KEEP];
    for (;;) {
        int n = wait_and_read(&c, bf, RESULT_KEEP, 1000);
        pmsg(".");
        if (n > 0) {
            dmsg("got %d bytes\n", n);
            int take = n < RESULT_KEEP - kept ? n : RESULT_KEEP - kept;
            memcpy(result + kept, bf, static_cast<size_t>(take));
            kept += take;
        } else if (n < 0) {
            dmsg("Lost connection\n");
            break;
        }
        if (tcp_now_ms() > deadline) {
            tcp_close(&c);
            return timed_out(true);
        }
    }
    tcp_close(&c);
    result[kept] = 0;
    // The line end after the dots is printed even when quiet.
    fputs("\n", stdout);
    fflush(stdout);
    dmsg("got response=[%s]\n", result);
    return parse_and_report(result);
}

int send_to_server() {
    run_settings& s = *S;
    s.port = 8132;
    if (!s.login_pass) {
        fail_msg("Must specify a password with the -pass option");
        return 1;
    }
    if (!s.server) {
        fail_msg("Must specify a server with the -server option");
        return 1;
    }
    if (!parse_server_ref(s.server, s.host, &s.port, &s.is_ssl)) {
        fail_msg("Could not connect to %s", s.server);
        return 1;
    }
    nsprintf(s.full_ref, REF_CHARS, "%s%s:%d", s.is_ssl ? "https://" : "http://", s.host, s.port);
    dmsg("Sending to [%s] msg=[%s]", s.recipients, s.msg);
    dbuf* req = build_request(s.login_pass);
    if (!req) return 1;
    if (s.dmsg_enabled) {
        dbuf* shown = build_request("XXXXXXXX");
        dmsg("sending [%s]\n", shown ? dbuf_bf(shown) : "");
        if (shown) dbuf_free(shown);
    }
    int status = send_do(req->data, req->used);
    dbuf_free(req);
    return status;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        show_usage();
        return 1;
    }
    run_settings& s = *S;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-') {
            if (!s.recipients) s.recipients = a;
            else add_word(s.msg, &s.msg_len, a);
            continue;
        }
        if (!strcmp(a, "-?")) {
            show_usage();
            return 1;
        }
        const CL_Option* o = find_option(a);
        bool needs_value = o && strchr(o->name, ' ');
        if (!o || (needs_value && i + 1 >= argc)) {
            fail_msg("unknown option \"%s\"", a);
            return 1;
        }
        apply_option(a, needs_value ? argv[++i] : nullptr);
    }
    if (!s.recipients) {
        fail_msg("Must specify at least one recipient");
        return 1;
    }
    if (s.body_file) {
        FILE* f = fopen(s.body_file, "r");
        if (!f) {
            fail_msg("Can not read \"%s\"\n", s.body_file);
            return 1;
        }
        int fits = read_body(f, s.msg, &s.msg_len);
        fclose(f);
        if (!fits) {
            fail_msg("Message is too large (max size is %d bytes)", MSG_SIZE);
            return 1;
        }
    }
    if (s.msg_len == 0 && !s.no_prompt && (s.login_user || s.send_now)) {
        ppmsg("Type message and press <Ctrl-D> to finish (or <Ctrl-C> to abort):");
        if (!read_body(stdin, s.msg, &s.msg_len)) {
            fail_msg("Message is too large (max size is %d bytes)", MSG_SIZE);
            return 1;
        }
    }
    if (!s.login_user) {
        show_usage();
        return 1;
    }
    if (!find_password()) return 1;
    return send_to_server();
}

} // namespace

const char* lib_content_type(const char* path) {
    static const struct {
        const char* part;
        const char* type;
    } rows[] = {
        {".log", "text/plain"},
        {".ini", "text/plain"},
        {".conf", "text/plain"},
        {".cpp", "text/plain"},
        {".pas", "text/plain"},
        {".js", "application/octet-stream"},
        {".jpg", "image/JPEG"},
        {".jpeg", "image/JPEG"},
        {".bmp", "image/x-xbitmap"},
        {".gif", "image/GIF"},
        {".exe", "application/octet-stream"},
        {".doc", "application/octet-stream"},
        {".zip", "application/x-zip-compressed"},
        {".xls", "application/octet-stream"},
        {".mpg", "video/mpeg"},
        {".mpeg", "video/mpeg"},
        {".txt", "text/plain"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".wav", "audio/x-wav"},
    };
    static char type[100];
    char low[REF_CHARS + 1];
    strlwr(ncpy(low, path ? path : "", REF_CHARS));
    if (S) dmsg("lib_content_type(%s)\n", low);
    const char* t = "application/octet-stream";
    const char* dot = strchr(low, '.');
    if (dot && (!strcmp(dot, ".h") || !strcmp(dot, ".c"))) t = "text/plain";
    for (const auto& r : rows)
        if (strstr(low, r.part)) t = r.type;
    return ncpy(type, t, 99);
}

const char* lib_file_name_only(const char* path) {
    static char name[REF_CHARS + 1];
    char bf[REF_CHARS + 1];
    ncpy(bf, path ? path : "", REF_CHARS);
    const char* p = bf;
    if (const char* slash = strrchr(p, '/')) p = slash + 1;
    if (const char* back = strrchr(p, '\\')) p = back + 1;
    ncpy(name, p, REF_CHARS);
    // A quote, backslash or line end would end the quoted name in the part's header.
    for (unsigned char* c = reinterpret_cast<unsigned char*>(name); *c; c++)
        if (strchr(" &$+-\"\\", *c) || *c < 32 || *c == 127) *c = '_';
    return name;
}

void encode(dbuf* out, const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    int written = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; p++) {
        if (written >= ENCODE_LIMIT) break;
        unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_') {
            dbuf_addc(out, static_cast<char>(c));
            written++;
        } else if (c == ' ') {
            dbuf_addc(out, '+');
            written++;
        } else {
            char e[4] = {'%', hex[c >> 4], hex[c & 15], 0};
            dbuf_addl(out, e, 3);
            written += 3;
        }
    }
}

void add_word(char* msg, int* len, const char* word) {
    int wl = static_cast<int>(strlen(word));
    if (*len + wl > MSG_ROOM - 2) return;
    if (*len) msg[(*len)++] = ' ';
    memcpy(msg + *len, word, static_cast<size_t>(wl));
    *len += wl;
    msg[*len] = 0;
}

int read_body(FILE* f, char* msg, int* len) {
    for (;;) {
        int room = MSG_ROOM - *len;
        if (S) dmsg("size_left=%d", room);
        if (room <= 5) {
            char scratch[999];
            return fgets(scratch, sizeof scratch, f) ? 0 : 1;
        }
        if (!fgets(msg + *len, room, f) || !msg[*len]) {
            msg[*len] = 0;
            return 1;
        }
        *len += static_cast<int>(strlen(msg + *len));
    }
}

int parse_server_ref(const char* ref, char* host, int* port, int* is_ssl) {
    char bf[REF_CHARS + 1];
    ncpy(bf, ref, REF_CHARS);
    const char* p = bf;
    *is_ssl = 0;
    *port = 8132;
    if (!strncmp(p, "http://", 7)) {
        p += 7;
    } else if (!strncmp(p, "https://", 8)) {
        p += 8;
        *is_ssl = 1;
        *port = 8133;
    }
    ncpy(host, p, REF_CHARS);
    if (char* colon = strchr(host, ':')) {
        *port = atoi(colon + 1);
        *colon = 0;
    }
    return host[0] != 0;
}

int parse_result(const char* reply, char* text, int size) {
    const char* end = strstr(reply, "\r\n\r\n");
    if (!end) return -1;
    const char* body = end + 1;
    const char* result = strstr(body, "result ");
    const char* message = strstr(body, "message ");
    if (!result || !message) return -1;
    message += 8;
    int n = static_cast<int>(strcspn(message, "\r\n"));
    ncpy(text, message, n < size ? n : size);
    return strncmp(result + 7, "success", 7) == 0 ? 1 : 0;
}

int msgpost_main(int argc, char** argv) {
    // A server that closes early must give a send error, not end the program.
    signal(SIGPIPE, SIG_IGN);
    lib_randomize();
    run_settings* s = new run_settings;
    S = s;
    int status = run(argc, argv);
    free_args();
    S = nullptr;
    delete s;
    return status;
}

} // namespace msgpost
