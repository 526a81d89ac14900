// Secrets sent to the real kestrumsvr never reach its logs, with the debug
// and connection-data logs on: fields named like passwords or tokens in the
// query, a form body and a multipart body, and the credential header lines.
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

using namespace std::chrono;

// Sends one request and reads the answer until the server closes or 10 s pass.
std::string ask(int port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        const auto until = steady_clock::now() + seconds(10);
        while (steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char bf[65536];
            ssize_t n = recv(fd, bf, sizeof bf, 0);
            if (n <= 0) break;
            reply.append(bf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

std::string all_logs(const std::string& folder) {
    std::string text;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) text += ktest::read_file(e.path().string());
    return text;
}

TEST(LogMasking, SecretsOfQueryFormMultipartAndHeadersStayOutOfTheLogs) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start("log_debug on 1MB 2 flush\nlog_tcp_data on 1MB 2 flush\nlog_tcp_info on 1MB 2 flush\n"));
    // Each name gets its own value, so a leak names the field that leaked.
    const std::vector<std::string> names = {"pass", "password", "new_pass", "pass2", "x_pwd", "client_secret",
                                            "api_token", "tok"};
    auto value = [](const std::string& where, size_t i) { return "Zq" + where + std::to_string(i) + "Xv"; };
    std::string query = "cmd=ping", form = "cmd=ping", parts;
    for (size_t i = 0; i < names.size(); i++) {
        query += "&" + names[i] + "=" + value("Q", i);
        form += "&" + names[i] + "=" + value("F", i);
        parts += "--BND\r\nContent-Disposition: form-data; name=\"" + names[i] + "\"\r\n\r\n" + value("M", i) + "\r\n";
    }
    parts += "--BND\r\nContent-Disposition: form-data; name=\"cmd\"\r\n\r\nping\r\n--BND--\r\n";
    const std::string creds = "Authorization: Basic ZqH0Xv\r\nProxy-Authorization: Basic ZqH1Xv\r\n";
    EXPECT_NE(ask(s.port, "GET /?" + query + " HTTP/1.0\r\n" + creds + "\r\n").find("HTTP/1."), std::string::npos);
    EXPECT_NE(ask(s.port, "POST /?cmd=ping HTTP/1.0\r\n" + creds +
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(form.size()) + "\r\n\r\n" + form)
                  .find("HTTP/1."),
              std::string::npos);
    EXPECT_NE(ask(s.port, "POST /?cmd=ping HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=BND\r\n"
                          "Content-Length: " +
                              std::to_string(parts.size()) + "\r\n\r\n" + parts)
                  .find("HTTP/1."),
              std::string::npos);
    s.stop();

    std::string logs = all_logs(s.dir.file("log"));
    // The logs were written: the requests and their field names are there.
    ASSERT_NE(logs.find("new_pass"), std::string::npos);
    ASSERT_NE(logs.find("Proxy-Authorization"), std::string::npos);
    ASSERT_NE(logs.find("name=\"client_secret\""), std::string::npos);
    for (const char* where : {"Q", "F", "M"})
        for (size_t i = 0; i < names.size(); i++)
            EXPECT_EQ(logs.find(value(where, i)), std::string::npos) << names[i] << " in " << where;
    EXPECT_EQ(logs.find("ZqH0Xv"), std::string::npos) << "Authorization";
    EXPECT_EQ(logs.find("ZqH1Xv"), std::string::npos) << "Proxy-Authorization";
}

} // namespace
