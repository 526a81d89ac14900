// A seeded random walk through the real MivraClient against a real server
// whose second user comes and goes, changes his state, sends messages and
// talks in a chat room meanwhile (random_walk.sh). The seed is
// KESTRUM_WALK_SEED, else the checkout's commit (its hash's first eight
// hex digits as a number), so one commit walks one way and each commit
// another; KESTRUM_WALK_SECONDS sets the walk's length (60 s). The client
// is the one of this build tree: the sanitizer tree's walks under ASan and
// UBSan.
#include "e2e.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The number the variable holds, else `otherwise`; `name` of where it came from.
unsigned long long walk_seed(std::string& from) {
    if (const char* s = std::getenv("KESTRUM_WALK_SEED"); s && *s) {
        from = "KESTRUM_WALK_SEED";
        return std::strtoull(s, nullptr, 0);
    }
    ktest::RunOptions git;
    git.timeout = std::chrono::seconds(20);
    const auto head = ktest::run_program({"/usr/bin/git", "-C", ktest::source_dir(), "rev-parse", "HEAD"}, git);
    const std::string hash = head.status == 0 ? head.out.substr(0, 8) : "";
    if (hash.size() == 8 && hash.find_first_not_of("0123456789abcdef") == std::string::npos) {
        from = "commit " + hash;
        return std::stoull(hash, nullptr, 16);
    }
    from = "no commit to read (git: " + head.err + "), the fixed seed";
    return 1;
}

// The last n lines of the text.
std::string last_lines(const std::string& text, size_t n) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out;
    for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); i++) out += lines[i] + "\n";
    return out;
}

long walk_seconds() {
    const char* s = std::getenv("KESTRUM_WALK_SECONDS");
    const long n = s && *s ? std::strtol(s, nullptr, 10) : 0;
    return n > 0 ? n : 60;
}

}  // namespace

TEST(E2E, RandomWalkFindsNoCrash) {
    ASSERT_EQ(e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "trayer", "xdotool", "xmodmap", "import",
                                 "xprop", "timeout", "curl", "git"}),
              "");
    e2e::AnnServer ann("fts_enabled false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string from;
    const unsigned long long seed = walk_seed(from);
    const long seconds = walk_seconds();
    // Printed first: a run cut short by its time limit still names its seed.
    std::cout << "random walk seed " << seed << " (" << from << "), " << seconds << " s;"
              << " again with KESTRUM_WALK_SEED=" << seed << " KESTRUM_WALK_SECONDS=" << seconds << std::endl;
    // The client's leak check leaves the system libraries' run-long
    // allocations aside, as under ctest, when the walk is run by hand.
    const bool own_lsan = std::getenv("LSAN_OPTIONS") == nullptr;
    if (own_lsan) setenv("LSAN_OPTIONS", ("suppressions=" + ktest::source_dir() + "/cl/tests/lsan.supp").c_str(), 1);
    const std::string shots = e2e::shots_folder();
    // The set-up and the end take a minute or two beside the walk, each
    // action at most some ten seconds past the walk's time.
    const auto r = e2e::run_script("random_walk.sh",
                                   {ktest::bin_dir(), ann.data.path(), shots, ann.port(), std::to_string(seed),
                                    std::to_string(seconds)},
                                   std::chrono::seconds(seconds + 240));
    if (own_lsan) unsetenv("LSAN_OPTIONS");
    std::cout << r.out;
    EXPECT_FALSE(r.timed_out) << "seed " << seed << ": the walk did not end in time; its last actions:\n"
                              << last_lines(ktest::read_file(shots + "/actions.txt"), 20) << r.err;
    EXPECT_EQ(r.status, 0) << "seed " << seed << "\n"
                           << r.err << "the client's errors:\n"
                           << ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("random walk: seed " + std::to_string(seed) + ", "), std::string::npos) << r.out;
}
