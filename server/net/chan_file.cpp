// Output read from a file as the socket drains: a download holds one window
// of its file in memory, however slowly its peer reads.
#include "chan.h"

#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "tcplib.h"
#include "timer.h"
#include "web.h"

#include <cerrno>
#include <cstring>

struct chan_file {
    MFILE* h; // an untracked stream: the name may be removed or replaced while it is sent
    int64_t pos;  // next byte to read
    int64_t left; // bytes still to read
    lib_file_version version;
    char name[200];
};

namespace {

int files_open = 0;

// The open file is no longer the one the reply was made from. Its name may
// have been removed or given to a new file meanwhile: the open file is still
// the old one, so only a change of the file itself counts.
bool changed(const chan_file* f) {
    lib_file_version now{};
    return !lib_file_version_open(f->h, &now) || now.size != f->version.size || now.mtime_ns != f->version.mtime_ns;
}

void end_connection(chan* c, const char* why) {
    imsg("%s (%s) while it was sent on chan %d - closing\n", why, c->out_file->name, c->id);
    chan_file_release(c);
    c->keepalive = 0;
    chan_do_close(c);
}

} // namespace

int chan_send_file(chan* c, const char* head, int head_len, MFILE* h, int64_t pos, int64_t len,
                   const lib_file_version& v, const char* name) {
    FILE* held = c->out_file || len <= 0 ? nullptr : real_fdup(h);
    int held_errno = errno;
    mem_fclose(&h);
    errno = held_errno;
    return chan_send_file_held(c, head, head_len, held, pos, len, v, name);
}

int chan_send_file_held(chan* c, const char* head, int head_len, FILE* held, int64_t pos, int64_t len,
                        const lib_file_version& v, const char* name) {
    if (c->out_file) emsg("chan %d is already sending a file; %s is not sent\n", c->id, name);
    if (len <= 0 && held) {
        real_fclose(held);
        held = nullptr;
    }
    if (!c->out_file && len > 0 && !held) {
        wmsg("chan %d cannot hold %s open (%s) - closing\n", c->id, name, strerror(errno));
        c->keepalive = 0;
        chan_do_close(c);
        return 0;
    }
    if (c->out_file || !chan_send(c, head, head_len)) {
        real_fclose(held);
        return 0;
    }
    if (!held) return 1; // nothing of the file to send
    chan_file* f = static_cast<chan_file*>(d_malloc(static_cast<int64_t>(sizeof(chan_file))));
    f->h = mem_handle(held);
    f->pos = pos;
    f->left = len;
    f->version = v;
    ncpy(f->name, name, sizeof f->name - 1);
    c->out_file = f;
    files_open++;
    chan_file_fill(c, 0);
    return 1;
}

namespace {

// The queue is empty on a plain connection whose traffic is not logged:
// the file goes from the disk to the socket without passing through here.
bool straight(const chan* c) {
    return chan_out_size(c) == 0 && !c->ssl && !c->out_held && c->socket != CHAN_NO_SOCKET &&
           !(chan_log_data(c) && gmsg_log_enabled(LOG_TCP_DATA));
}

} // namespace

void chan_file_fill(chan* c, int resume) {
    chan_file* f = c->out_file;
    if (!f) return;
    if (c->shutting_down) return chan_file_release(c);
    int pending = chan_out_size(c);
    if (pending >= CHAN_FILE_WINDOW / 2) return;
    if (changed(f)) return end_connection(c, "File changed");
    int64_t want = CHAN_FILE_WINDOW - pending;
    if (want > f->left) want = f->left;
    int64_t got;
    if (straight(c)) {
        got = mem_sendfile(f->h, c->socket, want, f->pos);
        if (got < 0) return end_connection(c, strerror(errno));
        if (got > 0) c->last_active = c->last_write = time_now();
    } else {
        char* at = chan_out_reserve(c, want, 1);
        if (!at) return end_connection(c, "No room for the file");
        got = mem_pread(f->h, at, want, f->pos);
        if (got != want) return end_connection(c, got < 0 ? strerror(errno) : "File could not be read");
        c->outlen += static_cast<int>(got);
    }
    f->pos += got;
    f->left -= got;
    c->sending = 1;
    tcp_chan_changed(c);
    // A request that came behind the file waits for it, not for its peer.
    if (c->head_since) c->head_since = time_now();
    if (f->left > 0) return;
    chan_file_release(c);
    // All of it is queued: a request that came behind it is answered behind it.
    if (resume && !c->have_head && !c->waiting && c->cinlen > 0 && c->read_cb == web_read)
        web_request_process(c, 0);
}

void chan_file_release(chan* c) {
    chan_file* f = c->out_file;
    if (!f) return;
    c->out_file = nullptr;
    real_fclose(mem_stream(f->h));
    d_free(f);
    files_open--;
}

void chan_out_status_log(printf_fn pr) {
    int64_t held = 0, waiting = 0;
    int queues = 0;
    for (chan* c = chan_getlist(); c; c = c->next) {
        if (!c->out) continue;
        queues++;
        waiting += c->outlen - c->outat;
        held += c->outsize;
    }
    char a[100];
    ncpy(a, lib_comma(held / 1024), sizeof a - 1);
    pr("Output queues hold %s KB on %d channels (%s KB still to send); %d files being sent\n", a, queues,
       lib_comma(waiting / 1024), files_open);
}
