// Peers of the password-check tests: acctgate on temporary account files,
// small shell scripts that play a misbehaving authentication process, and a
// dovecot POP3 server with its own configuration in a temporary folder.
#pragma once

#include "testsupport.h"

#include <chrono>
#include <arpa/inet.h>
#include <crypt.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>
#include <unistd.h>

namespace authtest {

// A script run by /bin/sh with an empty environment; the command line that starts it.
inline std::string script(const ktest::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(ktest::write_file(path, "PATH=/usr/bin:/bin\n" + body));
    return "/bin/sh " + path;
}

// Process ids a script wrote, one a line ("echo $$ >> FILE" at its start).
inline std::vector<int> pids_in(const std::string& path) {
    std::vector<int> out;
    std::ifstream in(path);
    for (int pid; in >> pid;) out.push_back(pid);
    return out;
}

// A child of ours that has ended but is not reaped yet shows as a zombie.
inline bool ended(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// acctgate on its own passwd, shadow and group files holding alice (password alicepw).
// acctgate gives homes to other ids, so it needs root.
inline bool acctgate_setup(const ktest::TempDir& dir, std::string* command, std::string* why) {
    if (geteuid() != 0) {
        *why = "acctgate edits account files for other ids; run the tests as root";
        return false;
    }
    const std::string home = dir.file("home");
    mkdir(home.c_str(), 0755);
    const char* hash = crypt("alicepw", "$6$kestrumtest$");
    if (!hash) {
        *why = "crypt refused the salt";
        return false;
    }
    bool ok = ktest::write_file(dir.file("passwd"), "root:x:0:0:root:/root:/bin/bash\n"
                                                    "alice:x:1001:1001::" + home + "/alice:/bin/sh\n") &&
              ktest::write_file(dir.file("shadow"), "root:*:19000:0:99999:7:::\n"
                                                    "alice:" + std::string(hash) + ":19000:0:99999:7:::\n") &&
              ktest::write_file(dir.file("group"), "root:x:0:\nalice:x:1001:\n") &&
              ktest::write_file(dir.file("acctgate.ini"), "user_home " + home + "\nuser_baseid 1100\n"
                                "lowerbound_uid 1000\ncrypt_type SHA512\npasswd_file " + dir.file("passwd") +
                                "\nshadow_file " + dir.file("shadow") + "\ngroup_file " + dir.file("group") + "\n");
    chmod(dir.file("shadow").c_str(), 0640);
    *command = ktest::bin_path("acctgate") + " -path " + dir.path();
    return ok;
}

// A self-signed certificate and its key made by the openssl program, for the names in san
// ("IP:127.0.0.1,DNS:localhost").
// Each gets a subject of its own (cn), so that no other trusted certificate stands in for its issuer.
inline bool make_certificate(const std::string& key, const std::string& cert, const std::string& san,
                             const std::string& cn) {
    auto r = ktest::run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                 "-out", cert, "-days", "2", "-subj", "/CN=" + cn, "-addext",
                                 "subjectAltName=" + san});
    return r.status == 0;
}

// dovecot serving POP3 on 127.0.0.1:port for the users mbox (password mboxpw) and
// mbox@example.org (domainpw),
// with plaintext logins, and over TLS when a key and certificate are given:
// from the first byte, or with stls after the STLS command on the plain port.
class Dovecot {
public:
    int port = 0;
    std::string listen = "127.0.0.1"; // the address it listens on
    bool stls = false;

    // Puts a mail into the user's maildir as newly arrived; false when it could not.
    bool deliver(const std::string& user, const std::string& name, const std::string& text) {
        std::string box = dir.file("mail") + "/" + user;
        for (const std::string& d : {box, box + "/new", box + "/cur", box + "/tmp"}) {
            mkdir(d.c_str(), 0777);
            chmod(d.c_str(), 0777);
        }
        const std::string path = box + "/new/" + name;
        if (!ktest::write_file(path, text)) return false;
        return chmod(path.c_str(), 0666) == 0;
    }

    // Empty when it answers, else why it cannot run here.
    std::string start(const std::string& key = "", const std::string& cert = "") {
        // A missing install step fails the test, whatever the caller does with the answer.
        if (std::string missing = ktest::missing_tools({"/usr/sbin/dovecot"}); !missing.empty()) {
            ADD_FAILURE() << missing;
            return missing;
        }
        chmod(dir.path().c_str(), 0755); // its login processes run under their own ids
        port = ktest::free_port();
        const std::string mail = dir.file("mail");
        mkdir(mail.c_str(), 0777);
        chmod(mail.c_str(), 0777);
        const bool root = geteuid() == 0;
        const std::string me = std::to_string(geteuid()), my_group = std::to_string(getegid());
        // As root its login processes must not keep root: they take dovecot's own accounts.
        const std::string login = root ? "dovenull" : user_name(), internal = root ? "dovecot" : user_name();
        const std::string mail_uid = root ? "65534" : me, mail_gid = root ? "65534" : my_group;
        ktest::write_file(dir.file("passwd"), "mbox:{PLAIN}mboxpw:::::\nmbox@example.org:{PLAIN}domainpw:::::\n");
        std::string conf = "base_dir = " + dir.file("base") + "\nstate_dir = " + dir.file("state") +
                           "\ninstance_name = kestrum-test-" + std::to_string(port) +
                           "\nlog_path = " + dir.file("dovecot.log") +
                           "\nprotocols = pop3\nlisten = " + listen + "\ndisable_plaintext_auth = no\n"
                           "auth_mechanisms = plain\nauth_failure_delay = 0\n"
                           "default_internal_user = " + internal + "\ndefault_internal_group = " + internal +
                           "\ndefault_login_user = " + login + "\nfirst_valid_uid = 0\n"
                           "mail_location = maildir:" + mail + "/%u\n"
                           "passdb {\n  driver = passwd-file\n  args = " + dir.file("passwd") + "\n}\n"
                           "userdb {\n  driver = static\n  args = uid=" + mail_uid + " gid=" + mail_gid +
                           " home=" + mail + "/%u\n}\n"
                           "service anvil {\n  chroot =\n}\n";
        if (stls) {
            conf += "ssl = yes\nssl_cert = <" + cert + "\nssl_key = <" + key +
                    "\nservice pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = " + std::to_string(port) +
                    "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n";
        } else if (key.empty()) {
            conf += "ssl = no\nservice pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = " +
                    std::to_string(port) + "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n";
        } else {
            conf += "ssl = required\nssl_cert = <" + cert + "\nssl_key = <" + key +
                    "\nservice pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = 0\n  }\n"
                    "  inet_listener pop3s {\n    port = " + std::to_string(port) + "\n    ssl = yes\n  }\n}\n";
        }
        ktest::write_file(dir.file("dovecot.conf"), conf);
        if (!proc.start({"/usr/sbin/dovecot", "-F", "-c", dir.file("dovecot.conf")}))
            return "dovecot could not be started";
        // Answering means its login process is up, not only its listener.
        bool up = ktest::wait_until(
            [&] {
                int fd = listen == "127.0.0.1" ? ktest::connect_local(port) : connect_to(listen, port);
                if (fd < 0) return false;
                char bf[200];
                timeval tv{0, 300000};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                ssize_t n = key.empty() || stls ? recv(fd, bf, sizeof bf, 0) : 1;
                close(fd);
                return n > 0;
            },
            std::chrono::seconds(15));
        if (!up) return "dovecot did not answer: " + ktest::read_file(dir.file("dovecot.log")) + proc.err();
        return "";
    }
    void stop_all(int sig) { kill(-proc.pid(), sig); } // the master and its login processes
    std::string log() const { return ktest::read_file(dir.file("dovecot.log")); }
    ~Dovecot() {
        if (proc.pid() > 0) stop_all(SIGCONT);
    }

private:
    static int connect_to(const std::string& address, int to) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(to));
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    static std::string user_name() {
        const passwd* pw = getpwuid(geteuid());
        return pw ? pw->pw_name : std::to_string(geteuid());
    }
    ktest::TempDir dir;
    ktest::Process proc;
};

} // namespace authtest
