// A marked identical-folder row goes only while a kept folder of its group
// still holds the same names and bytes, proved when the step acts; the act
// then takes only what that proof saw.
#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/folder_recheck.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;
using Paths = std::vector<std::string>;

dw::SearchSettings ownDelete()
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    return settings;
}

void rewriteInPlace(const std::string& path, off_t offset, char byte)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, &byte, 1, offset), 1);
    ::close(fd);
}

// A file mapped shared for writing: bytes written into the mapping reach the
// file without a write call, and once its page is dirty they move neither its
// size nor its times (on tmpfs they never do).
class SharedMapping {
public:
    explicit SharedMapping(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
            size_ = static_cast<std::size_t>(st.st_size);
            void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            bytes_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~SharedMapping()
    {
        if (bytes_)
            ::munmap(bytes_, size_);
    }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;
    char* bytes() const { return bytes_; }

private:
    char* bytes_ = nullptr;
    std::size_t size_ = 0;
};

class IdenticalFolderDelete : public ::testing::Test {
protected:
    // Two equal folders: a file of 100 KiB (more than one piece of the
    // comparison), a subfolder with a small file and a link, searched as one
    // group of folder rows: `keep` unchecked, `copy` checked.
    void makeFolders(const std::string& in = "")
    {
        content = dwtest::makeBytes(100 * 1024, 3);
        for (const std::string& top : {in + "keep", in + "copy"}) {
            tree.write(top + "/a.bin", content);
            tree.write(top + "/sub/b.txt", "small b");
            ASSERT_EQ(::symlink("../a.bin", tree.path(top + "/sub/link").c_str()), 0);
        }
        keep = tree.path(in + "keep");
        copy = tree.path(in + "copy");
        addSearchedRow(copies, keep, false, 1);
        addSearchedRow(copies, copy, true, 1);
    }
    void expectKeptWhole()
    {
        EXPECT_TRUE(dwtest::readFile(keep + "/a.bin") == content);
        EXPECT_EQ(dwtest::readFile(keep + "/sub/b.txt"), "small b");
        char target[64] = {};
        EXPECT_EQ(::readlink((keep + "/sub/link").c_str(), target, sizeof target - 1), 8);
        EXPECT_STREQ(target, "../a.bin");
    }
    void expectCopyWhole()
    {
        EXPECT_TRUE(dwtest::readFile(copy + "/a.bin") == content);
        EXPECT_EQ(dwtest::readFile(copy + "/sub/b.txt"), "small b");
        EXPECT_TRUE(exists(copy + "/sub/link"));
    }
    // Runs `change` once the proof is made, right before the act.
    void afterTheProof(std::function<void()> change)
    {
        prompts.progressSink.onShow = [change, done = false](const std::string&) mutable {
            if (!done)
                change();
            done = true;
        };
    }

    // Fresh rows: the list holds only the marked `copy` and the unchecked `others`.
    void groupOf(const std::vector<std::string>& others)
    {
        copies = ResultList{ResultKind::Duplicates};
        for (const std::string& other : others)
            addSearchedRow(copies, other, false, 1);
        addSearchedRow(copies, copy, true, 1);
    }

    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList copies{ResultKind::Duplicates};
    std::string content, keep, copy;
};

// The kept twin is the only copy left once the marked folder goes: a kept
// file written after its comparison, before the act, keeps the marked one
// (the first version), whether written by a call or through a mapping that
// moves neither its size nor its times.
TEST_F(IdenticalFolderDelete, AKeptFileWrittenAfterTheProofKeepsItsMarkedTwin)
{
    std::unique_ptr<SharedMapping> mapping;
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"written/", [&] { rewriteInPlace(keep + "/a.bin", 70000, static_cast<char>(content[70000] ^ 1)); }},
        {"mapped/", [&] { mapping->bytes()[70000] = static_cast<char>(content[70000] ^ 1); }},
    };
    for (const auto& [in, write] : writes) {
        SCOPED_TRACE(in);
        copies = ResultList{ResultKind::Duplicates};
        makeFolders(in);
        // The page is dirtied before the search's proof, so the late write moves no time.
        mapping = std::make_unique<SharedMapping>(keep + "/a.bin");
        ASSERT_NE(mapping->bytes(), nullptr);
        mapping->bytes()[70000] = content[70000];
        afterTheProof(write);
        auto report = operations.deleteChecked(copies, ownDelete());
        EXPECT_EQ(report.done, 0u);
        EXPECT_EQ(report.left, Paths{copy});
        EXPECT_TRUE(dwtest::readFile(copy + "/a.bin") == content) << "the first version survives";
        EXPECT_FALSE(dwtest::readFile(keep + "/a.bin") == content);
        mapping.reset();
    }
}

// One file seen in both folders (a file of one bind-mounted over the
// other's) is not a twin: deleting either folder would leave its bytes only
// behind a mount. Nothing of the marked folder goes.
TEST_F(IdenticalFolderDelete, OneFileSeenInBothFoldersThroughABindMountIsNoTwin)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "bind mounts need root";
    for (const bool fromMarked : {true, false}) {
        SCOPED_TRACE(fromMarked ? "the marked file shown in the kept folder" : "the kept file shown in the marked one");
        const std::string in = fromMarked ? "from-marked/" : "from-kept/";
        copies = ResultList{ResultKind::Duplicates};
        makeFolders(in);
        auto mounted = fromMarked ? dwtest::ScopedMount::bind(copy + "/a.bin", keep + "/a.bin")
                                  : dwtest::ScopedMount::bind(keep + "/a.bin", copy + "/a.bin");
        ASSERT_TRUE(mounted);
        auto report = operations.deleteChecked(copies, ownDelete());
        EXPECT_EQ(report.done, 0u);
        EXPECT_EQ(report.changed, Paths{copy});
        expectCopyWhole();
        mounted.reset();
        EXPECT_TRUE(dwtest::readFile(copy + "/a.bin") == content);
    }
}

// The marked folder seen again through a bind mount (the folder itself, a
// folder above it, or its subfolder shown inside the other folder) is never
// its own kept twin.
TEST_F(IdenticalFolderDelete, TheMarkedFolderSeenThroughABindMountIsNeverItsOwnTwin)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "bind mounts need root";
    struct View {
        const char* name;
        std::function<std::unique_ptr<dwtest::ScopedMount>()> mount;
    };
    const std::vector<View> views = {
        {"itself", [&] {
             auto mounted = dwtest::ScopedMount::bind(copy, tree.mkdir("itself/view"));
             groupOf({tree.path("itself/view")});
             return mounted;
         }},
        {"above", [&] {
             auto mounted = dwtest::ScopedMount::bind(tree.path("above"), tree.mkdir("mirror"));
             groupOf({tree.path("mirror/copy")});
             return mounted;
         }},
        {"inside", [&] {
             auto mounted = dwtest::ScopedMount::bind(copy + "/sub", keep + "/sub");
             groupOf({keep});
             return mounted;
         }},
    };
    // Seen as the same folder, the view leaves the group without a kept copy: the
    // question about deleting every copy comes, and "no" keeps everything.
    prompts.allCopiesAnswer = false;
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        makeFolders(std::string(view.name) + "/");
        auto mounted = view.mount();
        ASSERT_TRUE(mounted);
        std::vector<const dw::ResultRow*> group;
        for (const dw::ResultRow& row : copies.rows())
            group.push_back(&row);
        dw::FolderProof proof;
        EXPECT_NE(dw::recheckIdenticalFolder(group, *group.back(), proof), dw::RecheckOutcome::Proven);
        auto report = operations.deleteChecked(copies, ownDelete());
        EXPECT_EQ(report.done, 0u);
        expectCopyWhole();
    }
}

TEST_F(IdenticalFolderDelete, TheMarkedFolderGoesAndTheKeptOneStaysWithTheFreedBytesCounted)
{
    makeFolders();
    std::uint64_t blocks = 0;
    for (const char* entry : {"", "/a.bin", "/sub", "/sub/b.txt", "/sub/link"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((copy + entry).c_str(), &st), 0);
        blocks += static_cast<std::uint64_t>(st.st_blocks) * 512u;
    }
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_TRUE(report.left.empty() && report.changed.empty() && report.noKeptCopy.empty());
    EXPECT_FALSE(exists(copy));
    expectKeptWhole();
    EXPECT_EQ(report.freedBytes, blocks) << "the file's blocks, the folders' and the link's";
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.row(0).path, keep);
}

// Removing one name of a file sets the change time of its other name: a
// file linked twice inside the marked folder still goes whole.
TEST_F(IdenticalFolderDelete, AFileOfTwoNamesInsideTheMarkedFolderGoesWithBoth)
{
    makeFolders();
    tree.write("keep/twice", "two names");
    tree.write("keep/twice2", "two names");
    tree.write("copy/twice", "two names");
    ASSERT_EQ(::link((copy + "/twice").c_str(), (copy + "/twice2").c_str()), 0);
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(copy));
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, OneByteChangedInTheMarkedFolderSinceTheSearchLeavesTheRowUntouched)
{
    makeFolders();
    rewriteInPlace(copy + "/a.bin", 70000, static_cast<char>(content[70000] ^ 1));
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.changed, Paths{copy});
    EXPECT_EQ(report.left, Paths{copy});
    EXPECT_EQ(report.freedBytes, 0u);
    EXPECT_EQ(dwtest::readFile(copy + "/sub/b.txt"), "small b");
    EXPECT_TRUE(exists(copy + "/a.bin") && exists(copy + "/sub/link"));
    EXPECT_EQ(copies.size(), 2u);
}

TEST_F(IdenticalFolderDelete, OneByteChangedInTheKeptFolderWhileTheQuestionWaitsLeavesTheRowUntouched)
{
    makeFolders();
    prompts.onQuestion = [&] { rewriteInPlace(keep + "/a.bin", 70000, static_cast<char>(content[70000] ^ 1)); };
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.changed, Paths{copy});
    expectCopyWhole();
}

TEST_F(IdenticalFolderDelete, ALinkWithAnotherTargetOrAnExtraNameIsADifference)
{
    makeFolders();
    ASSERT_EQ(::unlink((copy + "/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink("../b.bin", (copy + "/sub/link").c_str()), 0);
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.changed, Paths{copy});
    expectCopyWhole();

    ASSERT_EQ(::unlink((copy + "/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink("../a.bin", (copy + "/sub/link").c_str()), 0);
    tree.write("keep/.hidden", "");
    report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.changed, Paths{copy}) << "a dot name counts like any other name";
    expectCopyWhole();
}

// A file created in the marked folder after the proof was never compared:
// it stays, with the folders above it; what the proof saw goes. The row is
// then left (its folder still exists) rather than kept whole, because every
// entry removed was proved to have its twin in the kept folder.
TEST_F(IdenticalFolderDelete, AFileAddedAfterTheProofStaysWithItsFoldersAndTheRestGoes)
{
    makeFolders();
    afterTheProof([&] { tree.write("copy/sub/new.txt", "new"); });
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, Paths{copy});
    EXPECT_EQ(dwtest::readFile(copy + "/sub/new.txt"), "new");
    EXPECT_FALSE(exists(copy + "/a.bin"));
    EXPECT_FALSE(exists(copy + "/sub/b.txt"));
    EXPECT_FALSE(exists(copy + "/sub/link"));
    EXPECT_GE(report.freedBytes, content.size());
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, AFileAddedBeforeTheProofLeavesTheWholeRowAsChanged)
{
    makeFolders();
    prompts.onQuestion = [&] { tree.write("copy/sub/new.txt", "new"); };
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.changed, Paths{copy});
    expectCopyWhole();
    EXPECT_EQ(dwtest::readFile(copy + "/sub/new.txt"), "new");
}

TEST_F(IdenticalFolderDelete, AFileRewrittenAfterTheProofStays)
{
    makeFolders();
    afterTheProof([&] { rewriteInPlace(copy + "/a.bin", 5, static_cast<char>(content[5] ^ 1)); });
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.left, Paths{copy});
    EXPECT_TRUE(exists(copy + "/a.bin"));
    EXPECT_FALSE(exists(copy + "/sub"));
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, ALinkSwappedInForASubfolderIsNeverFollowed)
{
    makeFolders();
    // Before the proof: a link where the kept folder has a folder is a difference.
    tree.mkdir("elsewhere");
    ASSERT_EQ(::rename((copy + "/sub").c_str(), tree.path("elsewhere/sub").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("elsewhere/sub").c_str(), (copy + "/sub").c_str()), 0);
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.changed, Paths{copy});
    EXPECT_EQ(dwtest::readFile(tree.path("elsewhere/sub/b.txt")), "small b");
    ASSERT_EQ(::unlink((copy + "/sub").c_str()), 0);
    ASSERT_EQ(::rename(tree.path("elsewhere/sub").c_str(), (copy + "/sub").c_str()), 0);

    // After the proof: the act finds a link, not the folder it proved.
    afterTheProof([&] {
        ASSERT_EQ(::rename((copy + "/sub").c_str(), tree.path("elsewhere/sub").c_str()), 0);
        ASSERT_EQ(::symlink(tree.path("elsewhere/sub").c_str(), (copy + "/sub").c_str()), 0);
    });
    report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.left, Paths{copy});
    EXPECT_EQ(dwtest::readFile(tree.path("elsewhere/sub/b.txt")), "small b");
    EXPECT_TRUE(exists(tree.path("elsewhere/sub/link")));
    EXPECT_TRUE(exists(copy + "/sub")) << "the link was not proved: it stays";
    EXPECT_FALSE(exists(copy + "/a.bin"));
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, AMountInsideIsNeverProved)
{
    makeFolders();
    auto mounted = dwtest::ScopedMount::tmpfs(copy + "/sub", TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.changed, Paths{copy});
    EXPECT_EQ(dwtest::readFile(copy + "/a.bin"), content);
}

TEST_F(IdenticalFolderDelete, WithEveryCopyMarkedTheGroupAsksFirst)
{
    makeFolders();
    copies.setChecked(0, true);
    prompts.allCopiesAnswer = false;
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(prompts.allCopiesQuestions, 1);
    EXPECT_FALSE(report.ran);
    expectKeptWhole();
    expectCopyWhole();

    prompts.allCopiesAnswer = true;
    report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.done, 2u);
    EXPECT_FALSE(exists(copy) || exists(keep));
}

TEST_F(IdenticalFolderDelete, TheKeptFolderGoneLeavesNoKeptCopy)
{
    makeFolders();
    prompts.onQuestion = [&] { ASSERT_EQ(::rename(keep.c_str(), tree.path("moved").c_str()), 0); };
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.noKeptCopy, Paths{copy});
    expectCopyWhole();
}

TEST_F(IdenticalFolderDelete, AsAnOrdinaryUserTheFoldersAreComparedWithoutChangingThem)
{
    makeFolders();
    struct stat before {};
    ASSERT_EQ(::lstat((keep + "/a.bin").c_str(), &before), 0);
    EXPECT_TRUE(TempTree::runAsUser([&] {
        ScriptedPrompts userPrompts;
        FileOperations userOperations{userPrompts};
        auto report = userOperations.deleteChecked(copies, ownDelete());
        return report.done == 1 && !exists(copy);
    }));
    struct stat after {};
    ASSERT_EQ(::lstat((keep + "/a.bin").c_str(), &after), 0);
    EXPECT_EQ(before.st_atim.tv_sec, after.st_atim.tv_sec);
    EXPECT_EQ(before.st_atim.tv_nsec, after.st_atim.tv_nsec);
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, AKeptFolderOfAnotherAccountIsReadWithoutOwningIt)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "giving files to another account needs root";
    makeFolders();
    for (const char* entry : {"/a.bin", "/sub/b.txt", "/sub", ""})
        ASSERT_EQ(::lchown((keep + entry).c_str(), 1001, 1001), 0);
    // Not ours: read without O_NOATIME, and the marked copy proved the same way.
    EXPECT_TRUE(TempTree::runAsUser([&] {
        ScriptedPrompts userPrompts;
        FileOperations userOperations{userPrompts};
        auto report = userOperations.deleteChecked(copies, ownDelete());
        return report.done == 1 && !exists(copy);
    }));
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, AMoveTakesTheProvedFolderAndLeavesAChangedOne)
{
    makeFolders();
    prompts.folder = tree.mkdir("target");
    auto report = operations.moveChecked(copies);
    EXPECT_EQ(report.done, 1u);
    EXPECT_EQ(dwtest::readFile(tree.path("target/copy/a.bin")), content);
    EXPECT_FALSE(exists(copy));
    expectKeptWhole();

    tree.write("other/a.bin", "other");
    addSearchedRow(copies, tree.path("other"), true, 1);
    tree.write("other/a.bin", "changed");
    report = operations.moveChecked(copies);
    EXPECT_EQ(report.changed, Paths{tree.path("other")});
    EXPECT_EQ(dwtest::readFile(tree.path("other/a.bin")), "changed");
}

TEST_F(IdenticalFolderDelete, TheTrashTakesTheProvedFolderWholeAndNothingChangedSince)
{
    makeFolders();
    const std::string home = tree.mkdir("home");
    const std::string trash = home + "/.local/share/Trash";
    const std::string complaint = dwtest::inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        const dw::SearchSettings defaults;  // into the Trash
        auto report = operations.deleteChecked(copies, defaults);
        if (report.done != 1 || exists(copy))
            return "the proved folder did not go";
        if (dwtest::readFile(trash + "/files/copy/a.bin") != content)
            return "the Trash does not hold the folder whole";
        if (report.trashedBytes < content.size())
            return "the folder's bytes were not counted as trashed";
        if (report.freedBytes != 0)
            return "the Trash freed nothing yet";

        // Changed between the proof and the move: stays where it is.
        tree.write("again/a.bin", content);
        tree.write("again/sub/b.txt", "small b");
        if (::symlink("../a.bin", tree.path("again/sub/link").c_str()) != 0)
            return "symlink failed";
        addSearchedRow(copies, tree.path("again"), true, 1);
        afterTheProof([&] { tree.write("again/sub/late.txt", "late"); });
        report = operations.deleteChecked(copies, defaults);
        if (report.changed != Paths{tree.path("again")} || report.done != 0)
            return "a folder changed after its proof was not left";
        if (dwtest::readFile(tree.path("again/a.bin")) != content || !exists(tree.path("again/sub/late.txt")))
            return "the changed folder was touched";

        // Its kept twin written after the proof: no longer a twin, it stays too.
        if (::unlink(tree.path("again/sub/late.txt").c_str()) != 0)
            return "unlink failed";
        afterTheProof([&] { rewriteInPlace(keep + "/a.bin", 9, static_cast<char>(content[9] ^ 1)); });
        report = operations.deleteChecked(copies, defaults);
        rewriteInPlace(keep + "/a.bin", 9, content[9]);
        if (report.changed != Paths{tree.path("again")} || !exists(tree.path("again/a.bin")))
            return "a folder whose kept twin changed after the proof went to the Trash";
        return {};
    });
    EXPECT_EQ(complaint, "");
    expectKeptWhole();
}

TEST_F(IdenticalFolderDelete, WhereNoTrashCanBeMadeTheAnswerDeletesOnlyWhatIsProved)
{
    tree.mkdir("mnt");
    auto mounted = dwtest::ScopedMount::tmpfs(tree.path("mnt"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    makeFolders("mnt/");
    // A link where our Trash on that file system would be: no Trash there.
    const std::string planted = tree.mkdir("planted");
    ASSERT_EQ(::symlink(planted.c_str(), tree.path("mnt/.Trash-" + std::to_string(::geteuid())).c_str()), 0);
    const std::string home = tree.mkdir("home");
    const std::string complaint = dwtest::inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        prompts.noTrashAnswers = {dw::OperationPrompts::NoTrash::Delete};
        auto report = operations.deleteChecked(copies, dw::SearchSettings{});
        if (prompts.noTrashPaths != Paths{copy})
            return "the question did not name the folder";
        if (report.done != 1 || exists(copy) || report.freedBytes < content.size())
            return "the proved folder was not deleted for good";
        return {};
    });
    EXPECT_EQ(complaint, "");
    expectKeptWhole();
}

// The question about deleting for good may wait long: a folder that gained
// a file meanwhile is no longer what was proved, and nothing of it goes.
TEST_F(IdenticalFolderDelete, WhereNoTrashCanBeMadeAFileWrittenWhileAskingStays)
{
    tree.mkdir("mnt");
    auto mounted = dwtest::ScopedMount::tmpfs(tree.path("mnt"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    makeFolders("mnt/");
    const std::string planted = tree.mkdir("planted");
    ASSERT_EQ(::symlink(planted.c_str(), tree.path("mnt/.Trash-" + std::to_string(::geteuid())).c_str()), 0);
    const std::string home = tree.mkdir("home");
    const std::string complaint = dwtest::inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        prompts.noTrashAnswers = {dw::OperationPrompts::NoTrash::Delete};
        prompts.onNoTrashQuestion = [&] { std::ofstream(copy + "/sub/new.txt") << "new"; };
        auto report = operations.deleteChecked(copies, dw::SearchSettings{});
        if (prompts.noTrashPaths != Paths{copy})
            return "the question did not name the folder";
        if (dwtest::readFile(copy + "/sub/new.txt") != "new")
            return "a file written while asking was deleted";
        if (dwtest::readFile(copy + "/a.bin") != content || report.changed != Paths{copy} || report.done != 0)
            return "the changed folder was touched or not reported changed";
        return {};
    });
    EXPECT_EQ(complaint, "");
    expectKeptWhole();
}

}  // namespace
