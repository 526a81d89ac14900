// A scripted upstream news server of the test's own on a loopback port (or
// another local address): groups with a number range, the articles it
// delivers, a listgroup list and set replies to the greeting, to AUTHINFO
// and to posted articles; it keeps every command and every posted article.
// Each connection is served on its own thread with bounded waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Answers NNTP commands from a script that the test can change while connections are open. One
// thread accepts, and each connection's thread reads lines, records them and replies. The test's
// setters and getters share the script and the records with those threads under m_, so a changed
// group or reply counts from the next command that uses it. The destructor sets stop_, which the
// threads look at between short polls, and joins them before the listening socket is closed.
class NntpUpstream {
public:
    struct group {
        // Sent in the GROUP reply as set, without a check against articles, while the count comes
        // from articles. With low 1, high 10 and articles 5 and 9, group g is answered "211 2 1 10
        // g".
        int low = 0, high = 0;
        std::map<int, std::string> articles; // number -> text (LF line ends)
        std::vector<int> listing;            // listgroup numbers; empty: the article numbers
    };

    explicit NntpUpstream(const char* address = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        // The port in a is still zero, so the system picks a free one and getsockname() reads it
        // back. If bind or listen fails, port() stays 0.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0) {
            socklen_t l = sizeof a;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
            port_ = ntohs(a.sin_port);
        }
        accepter_ = std::thread([this] { accept_loop(); });
    }
    ~NntpUpstream() {
        stop_ = true;
        // The accepter goes first: it alone appends to served_, so the vector is stable when the
        // loop below walks it.
        accepter_.join();
        for (auto& t : served_) t.join();
        close(fd_);
    }
    NntpUpstream(const NntpUpstream&) = delete;
    NntpUpstream& operator=(const NntpUpstream&) = delete;

    int port() const { return port_; }
    void set_group(const std::string& name, const group& g) {
        std::lock_guard<std::mutex> l(m_);
        // Replaces the whole group. Connections keep only the group's name and look it up for each
        // command, so one that has selected it sees the new articles at once.
        groups_[name] = g;
    }
    void remove_group(const std::string& name) {
        std::lock_guard<std::mutex> l(m_);
        groups_.erase(name);
    }
    // Read once per connection, just after the accept, so it does not affect connections already
    // greeted.
    void set_greeting(const std::string& line) { std::lock_guard<std::mutex> l(m_); greeting_ = line; }
    void set_user_reply(const std::string& line) { std::lock_guard<std::mutex> l(m_); user_reply_ = line; }
    // The answer to every posted article (still kept in posted()).
    void set_post_reply(const std::string& line) { std::lock_guard<std::mutex> l(m_); post_reply_ = line; }
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> l(m_);
        return commands_;
    }
    void clear_commands() {
        std::lock_guard<std::mutex> l(m_);
        commands_.clear();
    }
    // Posted articles with the dots of their lines undone, LF line ends.
    std::vector<std::string> posted() {
        std::lock_guard<std::mutex> l(m_);
        return posted_;
    }
    int connections() const { return connections_; }
    // The commands that begin with prefix.
    std::vector<std::string> commands_with(const std::string& prefix) {
        // The comparison is case-sensitive on lines as the client sent them, although serve()
        // matches command words in either case.
        std::vector<std::string> out;
        for (const auto& c : commands())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex m_;
    std::map<std::string, group> groups_;
    std::string greeting_ = "200 test upstream ready", user_reply_ = "381 more authentication required",
                post_reply_ = "240 article posted";
    std::vector<std::string> commands_, posted_;
    std::thread accepter_;
    std::vector<std::thread> served_;

    void accept_loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit bounds how long the destructor waits for this loop to notice stop_.
            if (poll(&p, 1, 20) <= 0) continue;
            int s = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (s < 0) continue;
            connections_++;
            served_.emplace_back([this, s] { serve(s); });
        }
    }
    // MSG_NOSIGNAL keeps a peer that has gone from ending the test process with SIGPIPE. The
    // result is ignored, as the next read notices the closed connection.
    static void put(int s, const std::string& text) { (void)::send(s, text.data(), text.size(), MSG_NOSIGNAL); }
    // The next line without its CR LF; false when the peer went or the test ends.
    bool next_line(int s, std::string& in, std::string* line) {
        // Bytes after the first line stay in `in` for the next call, so commands sent together are
        // answered one by one: "GROUP a" and "ARTICLE 5" in one packet take two calls and one
        // recv. Lines already buffered are still handed out after stop_ is set.
        for (;;) {
            const size_t nl = in.find('\n');
            if (nl != std::string::npos) {
                *line = in.substr(0, nl);
                if (!line->empty() && line->back() == '\r') line->pop_back();
                in.erase(0, nl + 1);
                return true;
            }
            if (stop_) return false;
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char bf[65536];
            ssize_t n = recv(s, bf, sizeof bf, 0);
            if (n <= 0) return false;
            in.append(bf, static_cast<size_t>(n));
        }
    }
    // Puts an article into wire form: CR LF line ends, a leading dot doubled, and a lone dot as
    // the end. "a\n.b\n" becomes "a\r\n..b\r\n.\r\n", and an empty text gives just the closing dot
    // line.
    static std::string stuffed(const std::string& text) {
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            std::string l = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            // For an empty line l[0] is the terminating null character, so no dot is added.
            out += (l[0] == '.' ? "." : "") + l + "\r\n";
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
        return out + ".\r\n";
    }
    void serve(int s) {
        std::string in, line, current;
        {
            std::lock_guard<std::mutex> l(m_);
            put(s, greeting_ + "\r\n");
        }
        while (next_line(s, in, &line)) {
            // Held from the record to the reply, so a client that has its reply can rely on
            // commands() holding the command. It is released before the next wait for input.
            std::unique_lock<std::mutex> l(m_);
            commands_.push_back(line);
            const std::string word = line.substr(0, line.find(' '));
            if (!strcasecmp(word.c_str(), "mode")) {
                put(s, "200 reader mode\r\n");
            } else if (!strncasecmp(line.c_str(), "AUTHINFO USER", 13)) {
                put(s, user_reply_ + "\r\n");
            } else if (!strncasecmp(line.c_str(), "AUTHINFO PASS", 13)) {
                put(s, "281 authentication accepted\r\n");
            } else if (!strcasecmp(word.c_str(), "GROUP")) {
                // The name is kept even when the group is unknown; listgroup then gives 412 and
                // ARTICLE 423 until the group exists.
                current = line.substr(6);
                auto g = groups_.find(current);
                if (g == groups_.end()) put(s, "411 no such group\r\n");
                else
                    put(s, "211 " + std::to_string(g->second.articles.size()) + " " + std::to_string(g->second.low) +
                               " " + std::to_string(g->second.high) + " " + current + "\r\n");
            } else if (!strcasecmp(word.c_str(), "listgroup")) {
                auto g = groups_.find(current);
                if (g == groups_.end()) {
                    put(s, "412 no group selected\r\n");
                    continue;
                }
                std::string out = "211 article numbers follow\r\n";
                // A copy, so filling in the article numbers leaves the group's own listing empty.
                // A set listing may name numbers without an article: with listing 5 and 6 but only
                // article 5, "ARTICLE 6" gets 423.
                std::vector<int> nums = g->second.listing;
                if (nums.empty())
                    for (const auto& a : g->second.articles) nums.push_back(a.first);
                for (int n : nums) out += std::to_string(n) + "\r\n";
                put(s, out + ".\r\n");
            } else if (!strcasecmp(word.c_str(), "ARTICLE")) {
                const int n = atoi(line.c_str() + 8);
                auto g = groups_.find(current);
                // The count() test also keeps the operator[] below from inserting an empty article
                // for a missing number.
                if (g == groups_.end() || !g->second.articles.count(n)) put(s, "423 no such article number\r\n");
                else put(s, "220 " + std::to_string(n) + " <x> article\r\n" + stuffed(g->second.articles[n]));
            } else if (!strcasecmp(word.c_str(), "POST")) {
                put(s, "340 send article\r\n");
                // Reading the article can wait on the peer, and holding the lock would stall the
                // other connections and the test's own calls. Article lines are not added to
                // commands_.
                l.unlock();
                std::string article;
                while (next_line(s, in, &line) && line != ".") article += (line[0] == '.' ? line.substr(1) : line) + "\n";
                l.lock();
                // Stored before the reply goes out, so a client that has read the reply finds its
                // article in posted().
                posted_.push_back(article);
                put(s, post_reply_ + "\r\n");
            } else if (!strcasecmp(word.c_str(), "QUIT")) {
                put(s, "205 bye\r\n");
                break;
            } else {
                put(s, "500 what\r\n");
            }
        }
        close(s);
    }
};
