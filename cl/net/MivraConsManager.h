// MivraConsManager: the one object through which the client talks to its
// servers. Per host a HostServer holds four or five MivraHttp connections
// and three request queues; the manager writes each request's complete HTTP
// text (direct, through a plain proxy, or through a CONNECT tunnel), serves
// the queues from a 1 ms loop timer, animates the status lamps, delivers
// each result once to the caller's callback, and keeps the base arguments,
// the host list and the listen and login state. Loop thread only.
#pragma once

#include "core/args.h"
#include "core/proxy.h"
#include "core/records.h"
#include "net/loop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;

namespace cl {

class MivraHttp;
class StatusBar;  // the forms layer's; reached through StatusBarPort
class MivraListeningGroup;
struct MainServerLookup;  // cons_push.cpp

// ---- Callbacks: a function and its context, called with the context first.
using RequestFn = void (*)(void* context, const std::string& header, const std::string& body);
using StatusFn = void (*)(void* context, StatusBar* bar, const std::string& header, const std::string& body);
using ProgressFn = void (*)(void* context, int kind, int done, int total, const char* data, int length);

template <typename Fn>
struct ConsCallback {
    Fn fn = nullptr;
    void* context = nullptr;
    explicit operator bool() const { return fn != nullptr; }
};
using RequestCallback = ConsCallback<RequestFn>;
// The listen side's callbacks: a talk request, a message (its result is
// ignored), a friend event (1) or gone friend (0), a lost or refused listen
// (special: a notice already shown), a failed login.
using TalkFn = void (*)(void* context, user from, int talk_id);
using MessageFn = int (*)(void* context, message m);
using FriendFn = void (*)(void* context, user u, int flag);
using ListenFailureFn = void (*)(void* context, bool special, const std::string& text);
using LoginFailureFn = void (*)(void* context, const std::string& text);
// A talk window's lines and states: (context, hid, talk id, message id, kind, text).
using TalkLineFn = void (*)(void* context, int hid, int tid, int mid, int kind, const std::string& text);
using StatusCallback = ConsCallback<StatusFn>;
using ProgressCallback = ConsCallback<ProgressFn>;

// What the manager needs of a status bar; the forms layer installs the
// real one, tests a recorder. With none installed the operations do nothing.
class StatusBarPort {
public:
    virtual ~StatusBarPort() = default;
    virtual bool Simple(StatusBar* bar) = 0;  // a single simple panel
    virtual int PanelCount(StatusBar* bar) = 0;
    virtual int Tag(StatusBar* bar) = 0;
    virtual void SetTag(StatusBar* bar, int tag) = 0;
    // Sets the text of a panel (of the simple panel when Simple) and fits the widths.
    virtual void SetText(StatusBar* bar, int panel, const std::string& text) = 0;
    // The request lamp at (x, y) of the bar, in the phase its Tag gives.
    virtual void DrawStatusLamp(StatusBar* bar, int panel, int x, int y) = 0;
    // The form the bar belongs to (cancellation by parent form); null when unknown.
    virtual const void* Owner(StatusBar*) { return nullptr; }
};
void SetStatusBarPort(StatusBarPort* port);  // the caller keeps it alive; nullptr: none
StatusBarPort* status_bar_port();

// Queue types.
enum : int { kQueueA = 0, kQueueB = 1, kQueueC = 2 };

struct QueueItem {
    bool done = true;
    int id = 0;
    int type = kQueueB;
    StatusBar* status_bar = nullptr;
    std::string request;
    std::string connect;
    RequestCallback callback;
    ProgressCallback update_callback;
    StatusCallback status_callback;
};

struct ConItem {
    bool listen_slot = false;
    bool free = true;
    bool use_proxy = false;
    bool ssl = false;
    MivraHttp* http = nullptr;  // owned by the manager
    QueueItem current;
};

struct HostServer {
    bool use_proxy = false;
    bool ssl = false;
    bool switch_to_direct = false;
    bool never_connected = true;
    bool connected = true;
    bool connecting = false;
    server* server_record = nullptr;  // the main host or a hosts slot
    std::string base_url;
    std::string connect_to;
    std::string connect_url;
    std::string server_url;
    int con_count = 4;
    ConItem cons[5];
    std::vector<QueueItem> queue_a, queue_b, queue_c;
};

// Proxy detection per host name: 1 to be tested, 2 testing (or unclear),
// 3 proxy needed, 4 direct works. Replies: 0 not sent, 1 sent, 2 success, 3 failure.
struct ProxyHostEntry {
    std::string host;
    int state = 0;
    MivraHttp* proxy_http = nullptr;   // owned while its test runs
    MivraHttp* direct_http = nullptr;  // owned while its test runs
    int proxy_reply = 0;
    int direct_reply = 0;
};

// An untrusted server certificate waiting for the user's answer; the entry
// owns the certificate reference.
struct VerifyWaiting {
    MivraHttp* http = nullptr;
    X509* cert = nullptr;
    int result = 0;
    bool asked = false;
};

constexpr int kMaxHosts = 1000;  // one slot stays free
constexpr int kDefaultHostPort = 8132;

class MivraConsManager {
public:
    // address: the main server's host name, optionally after "https://" or "http://".
    MivraConsManager(const proxy_settings* proxy, const std::string& address, int port,
                     const connection_settings& settings);
    ~MivraConsManager();
    MivraConsManager(const MivraConsManager&) = delete;
    MivraConsManager& operator=(const MivraConsManager&) = delete;

    // ---- Members, in the order of the data model.
    std::unique_ptr<proxy_settings> proxy;
    connection_settings settings;
    int last_mid = 0;
    std::string tok;
    bool other_host_used = false;
    int listen_port = 0;
    bool force_next_connection = false;
    std::string login_user, login_password;
    std::vector<MivraListeningGroup*> listening_groups;
    ConsCallback<TalkFn> talk_callback;
    ConsCallback<MessageFn> message_callback;
    ConsCallback<FriendFn> friend_callback;
    ConsCallback<ListenFailureFn> listen_failure_callback;
    int listening = 0;
    std::unique_ptr<net::LoopTimer> message_timer;
    std::unique_ptr<net::LoopTimer> send_queue_timer;
    std::unique_ptr<net::LoopTimer> status_timer;
    bool flush_pending = false;
    bool ssl = false;
    std::vector<VerifyWaiting> verify_waiting;
    bool logging_out = false;
    // A logout without a finisher (the desktop's) has had its answer or failed.
    bool logout_answered = false;
    int login_data_reply = 0, new_message_count = 0;
    MivraHttp* push_cons[10] = {};
    int push_con_open[10] = {};
    int push_con_count = 0;
    int push_con_next_id = 5;
    int ctok = 0;
    bool status_poll_listen = false;
    int check_interval = 60;
    bool use_listening = false;  // the server lets this client listen for its events
    bool listen_out = false;
    int listen_accepts = 0;
    std::vector<ProxyHostEntry> proxy_hosts;
    int login_pending = 0;
    bool login_completing = false;
    int my_hid = 0, my_uid = 0;
    std::string base_args;
    PartList base_mime_args;
    StatusBar* listen_status_bar = nullptr;
    std::vector<std::unique_ptr<HostServer>> host_servers;  // the main host first
    std::vector<server> hosts;                              // kMaxHosts records
    int host_count = 0;
    server main_host;
    ConsCallback<LoginFailureFn> login_failure_callback;
    RequestCallback login_success_callback;
    int set_state = 0, reject_if_online = 0, available_for_online_support = 0;
    MivraHttp* non_ssl_ping = nullptr;
    MivraHttp* non_ssl_proxy_ping = nullptr;
    int listen_socket = 0;

    // ---- Settings.
    void ForceNextConnection();
    void SetCheckInterval(int seconds);
    void SetTimeOut(int seconds);
    void log(const std::string& text);
    void SetConnection(const connection_settings& s);
    void SetProxy(const proxy_settings* p);

    // ---- Host servers.
    void CreateHostServer(server* s, bool is_main_host);
    std::unique_ptr<HostServer> CreateHostServer2(server* s, bool is_main_host);
    void HostDeleteAndReCreate(int index);
    void DeleteHostServers();

    // ---- Requests. The argument string is "&name=value..." as built by AddArgs.
    void Get(int hid, const std::string& args, StatusBar* bar, RequestCallback callback);
    void GetType(int type, int hid, const std::string& args, StatusBar* bar, RequestCallback callback);
    void GetWithUpdates(int hid, StatusBar* bar, const std::string& args, ProgressCallback progress,
                        RequestCallback callback);
    void Get2(int hid, const std::string& args, StatusBar* bar, StatusCallback callback);
    void GetGeneral(int type, int hid, const std::string& args, StatusBar* bar, RequestCallback callback,
                    StatusCallback status_callback, ProgressCallback progress);
    void GetData(int hid, const std::string& path, StatusBar* bar, RequestCallback callback);
    void GetDataWithUpdate(int hid, const std::string& path, StatusBar* bar, RequestCallback callback,
                           ProgressCallback progress);
    void Post(int hid, const std::string& args, StatusBar* bar, RequestCallback callback);
    void PostWithUpdates(int hid, const std::string& args, StatusBar* bar, RequestCallback callback,
                         ProgressCallback progress);
    // A form POST on any queue (the login goes on queue A).
    void PostType(int type, int hid, const std::string& args, StatusBar* bar, RequestCallback callback,
                  ProgressCallback progress);
    void PostMime(int hid, const PartList& parts, StatusBar* bar, RequestCallback callback);
    void PostMimeWithUpdates(int hid, const PartList& parts, StatusBar* bar, RequestCallback callback,
                             ProgressCallback progress);

    // ---- Request text.
    std::string GetToSend(const std::string& request_line, const std::string& body, bool full_form,
                          bool proxy_headers, int hid) const;
    std::string GetConnectToSend(bool through_proxy, bool use_ssl, const std::string& target) const;
    void AddProxyHeaders(std::string& text) const;
    // The request text for the log: secrets as "[N characters]".
    static std::string LogSafe(const std::string& text);
    // An argument string ("a=1&tok=..."), secrets masked the same way.
    static std::string LogSafeArgs(const std::string& args);
    // A further argument name (encoded, as sent) whose value no log shows.
    static void AddSecretArgName(const std::string& encoded_name);

    // ---- Queue and dispatch.
    void AddToQueue(int index, QueueItem item);
    // One request to host server `index` (of host id `hid`) made into its text and queued.
    void QueueRequest(int index, int hid, int type, const std::string& request_line, const std::string& body,
                      bool full_form, StatusBar* bar, RequestCallback callback, StatusCallback status_callback,
                      ProgressCallback progress);
    void FlushQueueSoon();
    void SendQueueTimerCall();
    void SendQueueCheck();
    void QueueCheck(int index);
    void ProcessQueueItem(ConItem& slot, const QueueItem& item);
    void StatusUpdateTimerCall();
    static void StatusNext(StatusBar* bar);
    static void StatusText(StatusBar* bar, const std::string& text);
    static void StatusText1(StatusBar* bar, const std::string& text);

    // ---- Completion (the connections' callbacks, context = the manager).
    static void text_callback(void* self, MivraHttp* conn, const std::string& header, const std::string& body);
    static void instant_message_callback(void* self, MivraHttp* conn, const std::string& header,
                                         const std::string& body);
    static void close_callback(void* self, MivraHttp* conn, const std::string& error);
    static void fail_connect_callback(void* self, MivraHttp* conn, const std::string& error);
    static void update_callback(void* self, MivraHttp* conn, int kind, int done, int total, const char* data,
                                int length);
    static void notify_callback(void* self, MivraHttp* conn, const std::string& text);
    static void verify_callback(void* self, MivraHttp* conn, X509* cert, int result);
    void DoCallbackForce(QueueItem item, const std::string& header, const std::string& body);
    void DoCallback(QueueItem item, const std::string& header, const std::string& body);
    // A host's listening connection broke or could not connect: its joined
    // groups fail; for the main host listening stops and the controller hears.
    void FailureForListeningOnConnection(int hid, const std::string& text, const std::string& error);
    // Decodes one event block (a pushed reply, or a block from the push listener).
    void IncomingMessage(const std::string& header, const std::string& body);

    // ---- Base arguments and host list.
    void ClearBaseArgs();
    void AddBaseArg(const std::string& name, const std::string& value);
    void SetSimpleBaseArgs(bool short_form);
    void SetTokBaseArgs(std::string token);  // by value: ResetBaseArgs passes tok itself
    void ResetBaseArgs();
    // The base arguments a request to this host carries: the token goes only
    // to the host that issued it (the main host); others get the simple form.
    std::string BaseArgsFor(int hid) const;
    PartList BaseMimeArgsFor(int hid) const;
    static std::string CreateSeparator(const PartList& parts);
    void AddHost(int hid, const std::string& host, int port, const std::string& path);
    void AddHostString(const std::string& host_string);
    std::string GetBaseUrl(int hid) const;
    std::string GetHostPort(int hid) const;
    int FindHostServerIndex(int hid) const;
    void FindConItemIndex(const MivraHttp* conn, int& set_index, int& slot_index) const;
    std::string ProxyServerFor(int hid) const;
    int GetMainHid() const { return main_host.hid; }
    void SetMainHid(int hid);
    bool CanListen(int hid) const;
    bool CanListen() const { return CanListen(GetMainHid()); }
    void SetLoginData(const std::string& user, const std::string& password, int state, int reject);
    void Test22();

    // ---- The local push listener (cons_push.cpp; the rest further down).
    void ListenInit();
    void ListenFree();

    // ---- Scheduled work of the listen side: the status poll in check_interval
    // seconds, and the listen checks (scheduled by the constructor).
    void GroupSubReloadSoon();
    static void CheckListenConnectionsCall(void* self, std::int32_t* key);

    // ---- Cancellation: by host id (> -2), by callback and context, or by
    // the form that owns the request's status bar.
    void CancelConnectionWithCallbackOrParentOrHid(RequestCallback callback, const void* parent, int hid,
                                                   bool notify, const std::string& text);
    void CancelConnectionWithCallback(RequestCallback callback, bool notify);
    void CancelStatusWithParent(const void* parent, bool notify);

    // ---- Logout and quit: kind 0 sends (its answer only sets logout_answered),
    // 1 logs out, 2 quits.
    void Logout(int kind);
    static void LogoutCallback(void* self, const std::string& header, const std::string& body);
    static void QuitCallback(void* self, const std::string& header, const std::string& body);
    static void ShutdownCallback(void* self, const std::string& header, const std::string& body);

    // ---- Listening and the login.
    void MessageListen(StatusBar* bar, ConsCallback<TalkFn> talk, ConsCallback<MessageFn> message,
                       ConsCallback<FriendFn> friend_cb, ConsCallback<ListenFailureFn> failure);
    void MessageItemsNow();
    void MessageTimerCall();
    void AddLoginArgs(std::string& args);
    void AddLoginArgs(std::string& args, const std::string& user_name);
    void AddListenArgs(std::string& args);
    static void MessageListenCallback(void* self, const std::string& header, const std::string& body);
    bool CheckGroupValues(const std::string& name, const std::string& value, group& g);
    // A host's connected flag (true also clears never_connected); false when no such host.
    bool SetConnectedOn(int hid, bool on);
    static void GroupSubReload2(void* self, std::int32_t* key);
    // One small server command "name value" (from an event or a reply line).
    void MessageXMsg(const std::string& value);

    // ==== Listening groups, reloads and server events (its own block).
    // ---- Group and talk listening.
    void TalkListen(int hid, int tid, StatusBar* bar, TalkLineFn talk, void* talk_context);
    void GroupListen(int hid, int gid, StatusBar* bar);
    void GroupItemsNow(int index, bool first_time);
    void GroupItemsNow2(int hid, int id, bool is_group);
    // The listening groups' poll timer handler (context = the manager).
    static void GroupItemsNow2Call(void* self, int hid, int id, int is_group);
    // ---- Group and talk items.
    void GroupItemsSuccess(int hid, int id, bool is_group, const std::string& header, const std::string& body);
    void GroupItemsFailure(int hid, int id, bool is_group, const std::string& header, const std::string& text);
    static void GroupItemsSuccessCall(void* self, int hid, int id, int is_group, const std::string& header,
                                      const std::string& body);
    static void GroupItemsFailureCall(void* self, int hid, int id, int is_group, const std::string& header,
                                      const std::string& text);
    void GroupStopListen(int hid, int gid);
    void TalkStopListen(int hid, int tid);
    void GroupTalkStopListen(int hid, int id, bool is_group);
    void ClearQueueOn(int hid, const std::string& text);
    // ---- Periodic reloads and listen checks.
    void GroupSubReload();
    static void GroupSubReloadCallback(void* self, const std::string& header, const std::string& body);
    static void GroupSubReloadCallback2(void* self, const std::string& header, const std::string& body);
    void CheckListenConnections();
    void CheckListenConnection(int hid);
    bool SetConnectingOn(int hid, bool on);
    // ---- Server events.
    void MessageMsg2(const std::string& record, const std::string& body);
    void MessageTalk(const std::string& args);
    void MessageTalkData(const std::string& args, const std::string& line, int saying);
    void MessageFriend(const std::string& text);
    void MessageGoneFriend(const std::string& text);
    // The index in listening_groups of (hid, id, kind), -1 when none.
    int GroupNum(int hid, int id, bool is_group) const;

    // ==== The local push listener, proxy detection and the
    // certificate prompts (cons_push.cpp, cons_proxy.cpp, cons_verify.cpp).
    // ---- Push listener.
    std::vector<unsigned> main_server_addrs;  // IPv4 addresses (network order) the main server was seen at
    bool accept_held = false;                 // the listening watch is off while connections wait
    // The addresses of the main host's name, filled by a lookup thread (shared with it).
    std::shared_ptr<MainServerLookup> main_lookup;
    void LookUpMainServer();
    void ListenCheck();
    std::string GetIPList();
    void AcceptConnections();
    bool AcceptConnection();
    void ListenFreeUnUsed();
    // Whether an accepted peer is the main server (its address, network order).
    bool PushPeerAllowed(unsigned peer);
    static int listen_callback(void* self, int event, char* data, int length, int owner_id);
    static void listen_message_callback(void* self, MivraHttp* conn, const std::string& header,
                                        const std::string& body);
    static void listen_close_callback(void* self, MivraHttp* conn, const std::string& text);
    // ---- Proxy detection.
    std::vector<MivraHttp*> proxy_delete_later;  // finished test objects, deleted from the pending calls
    void ProxyHostsLoad();
    void ProxyHostsSave();
    void AddProxyCheckHost(const std::string& host, int state);
    void AddProxyCheckHttp(MivraHttp* conn, bool through_proxy, bool use_ssl, const std::string& host,
                           const std::string& target, const std::string& prefix);
    // The proxy decision for a host server being made: false when it connects directly.
    bool ProxyDecision(HostServer& hs, server* s);
    void DoProxyCheck(HostServer& hs, server* s);
    static void proxy_check_text_callback(void* self, MivraHttp* conn, const std::string& header,
                                          const std::string& body);
    static void proxy_check_close_callback(void* self, MivraHttp* conn, const std::string& text);
    static void proxy_check_fail_connect_callback(void* self, MivraHttp* conn, const std::string& text);
    void ProxyCheckReply(MivraHttp* conn, int reply);
    void ProxyDeleteMethod(MivraHttp* conn);
    void ProxyDeleteSoon(int);  // the pending call that runs ProxyDeleteMethod on every finished object
    void HostSwitchToNoProxy(const std::string& host);
    bool HostInUse(int index);
    void HostsCheckProxySwitch();
    void DeleteProxyHosts();
    void NonSSLCheck(HostServer& hs, server* s);
    void AddNonSSLCheckHttp(MivraHttp* conn, bool through_proxy, const std::string& host, const std::string& prefix);
    static void non_ssl_check_text_callback(void* self, MivraHttp* conn, const std::string& header,
                                            const std::string& body);
    static void non_ssl_check_close_callback(void* self, MivraHttp* conn, const std::string& text);
    static void non_ssl_check_fail_connect_callback(void* self, MivraHttp* conn, const std::string& text);
    // ---- Certificate prompts.
    void VerifyQuestionCheck(int = 0);
    void verify_callback_do(MivraHttp* conn, X509* cert, int error);
    static void VerifyAccept(void* self, X509* cert);
    static void VerifyReject(void* self, X509* cert);
    void VerifyDone(X509* cert, bool accept, bool second);
    static void VerifyHttpDone(MivraHttp* conn, X509* cert, bool accept);
    // The waiting entries of connections about to be deleted go with them.
    void VerifyForget(const MivraHttp* conn);
    void VerifyForgetHost(const HostServer& hs);
    // ==== end
};

// A host string's fields, checked: host id 0 or more, a host name of
// letters, digits, '.' and '-', a port 1..65535 (8132 when not a number)
// and a path beginning with '/' without ".." or blanks. False otherwise.
bool ParseHostString(const std::string& text, server& out);

// Whether this machine can take connections on a local port: always.
bool CanSocketListen();
// What the own key and certificate ask of the manager (login name and
// password, the "cert" login item, socket callbacks, the question wrap).
void InstallEncryptKeyHooks();

// The next number of a connection object the manager makes (2005, 3005, ...).
int NextConnectionId();

// The manager in use (the one the probe or a test made), or null.
MivraConsManager* cons_manager();

}  // namespace cl
