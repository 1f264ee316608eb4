// What a hard link step proves itself at the moment it acts: both files'
// bytes, read through the handles it holds once the new name is ready and
// before it takes the copy's place; and that the two files may become one at
// all (the same owner, group, mode, ACLs and extended attributes).

#include "engine/operations/copy_links_fixture.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using dw::LinkMethod;
using dw::LinkOutcome;
using dwtest::lstatOf;
using dwtest::noPrivateNamesBelow;
using dwtest::readFile;
using dwtest::sameInode;
using dwtest::ScopedMount;

constexpr std::size_t kEditedByte = 70000;  // past the first piece a reader takes

class LinkProof : public dwtest::LinkFixture {
protected:
    // A fresh pair of identical files in a folder of its own, as one group:
    // the first kept, the second marked.
    void makePair(const std::string& folder, unsigned seed)
    {
        content = dwtest::makeBytes(100000, seed);
        kept = tree.write(folder + "kept.bin", content);
        copy = tree.write(folder + "copy.bin", content);
        list.deleteAllRows();
        addGroup(1, {kept, copy});
        progress.onShow = nullptr;
    }
    // The pair left exactly as it was: two files, each with its own bytes,
    // no private name, the row still marked.
    void expectLeftAsItWas(const std::string& folder, const std::string& keptBytes,
                           const std::string& copyBytes)
    {
        EXPECT_FALSE(sameInode(kept, copy));
        EXPECT_EQ(lstatOf(kept).st_nlink, 1u);
        EXPECT_EQ(lstatOf(copy).st_nlink, 1u);
        EXPECT_TRUE(readFile(kept) == keptBytes) << "the kept file's bytes changed";
        EXPECT_TRUE(readFile(copy) == copyBytes) << "the copy's bytes changed";
        EXPECT_TRUE(noPrivateNamesBelow(tree.path(folder)));
        EXPECT_TRUE(list.row(rowOf(copy)).checked);
    }

    std::string content, kept, copy;
};

enum class Edit { ThroughSharedMapping, RewrittenWithModifyTimeBack };
enum class Target { Marked, Kept };
enum class Moment { WhileTheQuestionWaits, AfterTheProof };

// Writes through a shared mapping move neither size nor times (on tmpfs
// not even the change time), so nothing but the bytes tells; a rewrite
// with its modification time put back moves only the change time.
TEST_F(LinkProof, AFileChangedWithoutItsSizeOrTimesMovingIsNeverLinked)
{
    std::unique_ptr<ScopedMount> tmpfs;
    std::string base;
    if (dwtest::TempTree::runningAsRoot()) {
        tree.mkdir("fs");
        tmpfs = ScopedMount::tmpfs(tree.path("fs"), dwtest::TempTree::userUid());
        base = tmpfs ? "fs/" : "";
    }
    unsigned seed = 0;
    for (Edit edit : {Edit::ThroughSharedMapping, Edit::RewrittenWithModifyTimeBack})
        for (Target target : {Target::Marked, Target::Kept})
            for (Moment moment : {Moment::WhileTheQuestionWaits, Moment::AfterTheProof}) {
                const std::string folder = base + "case" + std::to_string(++seed) + "/";
                SCOPED_TRACE(std::string(edit == Edit::ThroughSharedMapping ? "mapping" : "rewrite") +
                             (target == Target::Marked ? ", marked" : ", kept") +
                             (moment == Moment::AfterTheProof ? ", after the proof" : ", before the run"));
                makePair(folder, seed);
                const std::string edited = target == Target::Marked ? copy : kept;
                auto change = [edit, edited] {
                    if (edit == Edit::ThroughSharedMapping)
                        dwtest::writeThroughSharedMapping(edited, kEditedByte);
                    else
                        dwtest::rewriteWithModifyTimeBack(edited, kEditedByte);
                };
                if (moment == Moment::WhileTheQuestionWaits)
                    change();
                else
                    progress.onShow = [change](const std::string&) { change(); };

                const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
                EXPECT_EQ(report.linked, 0u);
                EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::Changed});
                std::string changed = content;
                changed[kEditedByte] = static_cast<char>(changed[kEditedByte] ^ 0x5a);
                expectLeftAsItWas(folder, target == Target::Kept ? changed : content,
                                  target == Target::Marked ? changed : content);
            }
}

// system.posix_acl_access naming one more user (read only), the mask and the
// group keeping the mode 0644 as it was: only the ACL differs.
std::string aclWithOneMoreUser(std::uint32_t uid)
{
    std::string blob;
    auto put = [&blob](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            blob.push_back(static_cast<char>((value >> (8 * i)) & 0xff));  // little-endian
    };
    put(2, 4);  // version
    const std::uint32_t noId = ~0u;
    for (const auto& [tag, perm, id] : {std::tuple{0x01u, 6u, noId}, std::tuple{0x02u, 4u, uid},
                                        std::tuple{0x04u, 4u, noId}, std::tuple{0x10u, 4u, noId},
                                        std::tuple{0x20u, 4u, noId}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return blob;
}

// "" when set, else why the file system would not take it.
std::string setAttribute(const std::string& path, const char* name, const std::string& value)
{
    if (::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0)
        return "";
    return std::string("this file system takes no ") + name + ": " + std::strerror(errno);
}

struct AccessCase {
    const char* what;
    bool needsRoot;
    bool joins;  // the two may still become one file
    // Makes the kept file and the marked copy differ; "" or why it cannot here.
    std::function<std::string(const std::string& kept, const std::string& copy)> make;
};

// A hard link gives the copy's name the kept file's owner, mode and
// attributes: root's script linked to another account's identical file
// would let that account rewrite it. Shared data keeps each file's own.
TEST_F(LinkProof, HardLinksJoinOnlyFilesWithTheSameOwnerModeAndAttributes)
{
    const uid_t user = dwtest::TempTree::userUid();
    const std::vector<AccessCase> cases{
        {"root's script and the account's private file", true, false,
         [](const std::string& k, const std::string& c) {
             return ::chmod(k.c_str(), 0700) == 0 && ::lchown(c.c_str(), 0, 0) == 0 && ::chmod(c.c_str(), 0755) == 0
                        ? ""
                        : "chown refused";
         }},
        {"another owner", true, false,
         [](const std::string&, const std::string& c) { return ::lchown(c.c_str(), 0, static_cast<gid_t>(-1)) == 0 ? "" : "chown refused"; }},
        {"another group", true, false,
         [](const std::string&, const std::string& c) { return ::lchown(c.c_str(), static_cast<uid_t>(-1), 0) == 0 ? "" : "chown refused"; }},
        {"another mode", false, false,
         [](const std::string& k, const std::string& c) {
             return ::chmod(k.c_str(), 0600) == 0 && ::chmod(c.c_str(), 0640) == 0 ? "" : "chmod refused";
         }},
        {"an attribute on one only", false, false,
         [](const std::string&, const std::string& c) { return setAttribute(c, "user.origin", "mail"); }},
        {"an attribute with another value", false, false,
         [](const std::string& k, const std::string& c) {
             const std::string why = setAttribute(k, "user.origin", "mail");
             return why.empty() ? setAttribute(c, "user.origin", "web") : why;
         }},
        {"an ACL on one only", false, false,
         [user](const std::string&, const std::string& c) {
             return setAttribute(c, "system.posix_acl_access", aclWithOneMoreUser(user + 1));
         }},
        {"the same attribute and value", false, true,
         [](const std::string& k, const std::string& c) {
             const std::string why = setAttribute(k, "user.origin", "mail");
             return why.empty() ? setAttribute(c, "user.origin", "mail") : why;
         }},
    };
    unsigned seed = 0;
    for (const AccessCase& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string folder = "case" + std::to_string(++seed) + "/";
        makePair(folder, seed);
        if (test.needsRoot && !dwtest::TempTree::runningAsRoot())
            continue;  // another owner takes root to make
        if (const std::string why = test.make(kept, copy); !why.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", test.what, why.c_str());
            continue;
        }
        list.deleteAllRows();  // the rows as the search saw the files
        addGroup(1, {kept, copy});
        const std::uint64_t copyBytes = static_cast<std::uint64_t>(lstatOf(copy).st_blocks) * 512;

        EXPECT_EQ(dw::planLinks(list, LinkMethod::HardLink).bytesToFree, test.joins ? copyBytes : 0u);
        const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
        if (test.joins) {
            EXPECT_EQ(report.linked, 1u);
            EXPECT_TRUE(sameInode(kept, copy));
            continue;
        }
        EXPECT_EQ(report.linked, 0u);
        EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::DifferentAccess});
        expectLeftAsItWas(folder, content, content);
    }
}

}  // namespace
