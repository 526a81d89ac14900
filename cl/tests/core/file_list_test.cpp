// The Files tab's entries: ascending by article number, one per article,
// the lowest first file kept for paging, and the line to entry mapping in
// both orders.
#include "core/file_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using cl::ArticleItem;

std::unique_ptr<ArticleItem> Article(int number, std::vector<int> fids) {
    auto a = std::make_unique<ArticleItem>(cl::group{});
    a->item_num = number;
    for (int fid : fids) {
        cl::MessageAttachment m;
        m.value = fid;
        m.name = "f" + std::to_string(fid);
        a->attachments.push_back(m);
    }
    return a;
}

std::vector<int> Numbers(const std::vector<ArticleItem*>& files) {
    std::vector<int> out;
    for (const ArticleItem* a : files) out.push_back(a->item_num);
    return out;
}

TEST(FileList, EntriesAscendOnceEachAndTheLowestFileIsKept) {
    auto a8 = Article(8, {41}), a3 = Article(3, {17, 12}), a5 = Article(5, {30}), none = Article(9, {});
    std::vector<ArticleItem*> files;
    int first_file = -1;
    cl::AddFileItem(files, first_file, a8.get());
    EXPECT_EQ(first_file, 41);
    cl::AddFileItem(files, first_file, a3.get());
    cl::AddFileItem(files, first_file, a5.get());
    EXPECT_EQ(Numbers(files), (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(first_file, 17) << "an article's first file";
    // A second file entry of article 3 adds no line.
    cl::AddFileItem(files, first_file, a3.get());
    EXPECT_EQ(Numbers(files), (std::vector<int>{3, 5, 8}));
    // Without files: listed, first_file then -1 as the smaller number.
    cl::AddFileItem(files, first_file, none.get());
    EXPECT_EQ(Numbers(files), (std::vector<int>{3, 5, 8, 9}));
    EXPECT_EQ(first_file, -1);
    cl::AddFileItem(files, first_file, nullptr);
    EXPECT_EQ(files.size(), 4u);
}

TEST(FileList, LinesMapToEntriesInBothOrders) {
    struct {
        int count, line;
        bool recent_first;
        int entry;
    } cases[] = {
        {3, 0, true, 2}, {3, 1, true, 1}, {3, 2, true, 0}, {3, 0, false, 0}, {3, 2, false, 2},
        {3, 3, false, -1}, {3, -1, true, -1}, {0, 0, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cl::FileEntryOfLine(c.count, c.line, c.recent_first), c.entry)
            << c.count << " " << c.line << " " << c.recent_first;
}

}  // namespace
