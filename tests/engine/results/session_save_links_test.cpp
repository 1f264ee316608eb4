// Saving a session through a link planted in a shared sticky folder (/tmp):
// another user's link is never followed, as the kernel's protected-symlinks
// rule refuses it to open(); our own links and the folder owner's still are.

#include "engine/results/result_set.h"
#include "engine/results/session_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace {

using dw::SessionStatus;
using dwtest::TempTree;

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* d = ::readdir(dir))
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names.push_back(d->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SessionSaveLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TempTree::runningAsRoot())
            GTEST_SKIP() << "giving a link to another account needs root";
        // root's own file, and a shared sticky folder of root's.
        secret = tree.write("root-only/secret", "root's");
        ASSERT_EQ(::chown(tree.path("root-only").c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(secret.c_str(), 0, 0), 0);
        shared = tree.mkdir("shared");
        ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    }
    // A link at `at` to `target`, owned by `uid`.
    void plant(const std::string& at, const std::string& target, uid_t uid)
    {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
        ASSERT_EQ(::lchown(at.c_str(), uid, uid), 0);
    }
    SessionStatus save(const std::string& path)
    {
        dw::Progress progress;
        return dw::saveSession(path, results, progress);
    }

    TempTree tree;
    std::string secret;
    std::string shared;
    dw::ResultSet results;
};

TEST_F(SessionSaveLinks, AnotherUsersLinkInASharedStickyFolderIsNeverFollowed)
{
    const std::string planted = shared + "/session.dwx";
    plant(planted, secret, TempTree::userUid());

    EXPECT_EQ(save(planted), SessionStatus::UnsafeLink);
    EXPECT_STRNE(dw::sessionMessage(SessionStatus::UnsafeLink), "");
    EXPECT_EQ(dwtest::readFile(secret), "root's");
    EXPECT_TRUE(isLink(planted));
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"session.dwx"});
    EXPECT_EQ(namesIn(tree.path("root-only")), std::vector<std::string>{"secret"});

    // Further down a chain it is refused just the same.
    const std::string own = tree.path("own-link.dwx");
    plant(own, planted, 0);
    EXPECT_EQ(save(own), SessionStatus::UnsafeLink);
    EXPECT_EQ(dwtest::readFile(secret), "root's");
}

TEST_F(SessionSaveLinks, OurOwnLinksAndTheFolderOwnersAreFollowed)
{
    const std::string ours = shared + "/ours.dwx";
    const std::string target = tree.write("mine/session.dwx", "old session");
    plant(ours, target, 0);
    EXPECT_EQ(save(ours), SessionStatus::Ok);
    EXPECT_NE(dwtest::readFile(target), "old session");
    EXPECT_TRUE(isLink(ours));

    // A sticky folder of the ordinary user: that user's links are the folder owner's.
    const std::string theirs = tree.mkdir("their-shared");
    ASSERT_EQ(::chmod(theirs.c_str(), 01777), 0);
    const std::string link = theirs + "/session.dwx";
    const std::string second = tree.write("mine/second.dwx", "old session");
    plant(link, second, TempTree::userUid());
    EXPECT_EQ(save(link), SessionStatus::Ok);
    EXPECT_NE(dwtest::readFile(second), "old session");

    // A link in a folder that is not shared is the owner's business as before.
    const std::string plain = tree.path("mine/link.dwx");
    plant(plain, secret, TempTree::userUid());
    EXPECT_EQ(save(plain), SessionStatus::Ok);
}

}  // namespace
