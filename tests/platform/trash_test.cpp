#include "platform/trash.h"

#include "engine/operations/file_operations_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace {

using dw::platform::homeTrashFolder;
using dw::platform::moveToTrash;
using dw::platform::TrashResult;
using dwtest::exists;
using dwtest::inChildWithHome;
using dwtest::TempTree;

// Names in the folder, sorted and without . and .., so results compare with a fixed vector. A
// folder that cannot be opened gives an empty list.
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

// Folders named files/ or info/ that are not inside a Trash: what a trash
// implementation that lost its way would leave behind.
std::vector<std::string> strayTrashParts(const std::string& root)
{
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // A files or info directory counts as stray unless its parent is named Trash or starts
        // with .Trash. Symlinks are skipped, so a link of either name is never counted.
        if ((name == "files" || name == "info") && !entry.is_symlink() && entry.is_directory() &&
            entry.path().parent_path().filename() != "Trash" &&
            entry.path().parent_path().filename().string().rfind(".Trash", 0) != 0)
            stray.push_back(entry.path().string());
    }
    return stray;
}

// The shell command's standard output; `status` gets its exit status.
std::string run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    status = ::pclose(pipe);
    return output;
}

// Usable only in a function returning std::string: the first false condition returns its own
// source text, which the parent prints as the complaint.
#define CHECK_OR_SAY(condition)                                      \
    do {                                                             \
        if (!(condition))                                            \
            return std::string("failed: ") + #condition;             \
    } while (false)

// The home Trash is absent beforehand. The test trashes a file, a folder, a name holding a newline
// and a symlink.
TEST(Trash, GoesIntoAHomeTrashThatDoesNotExistYetAndNowhereElse)
{
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string cwd = tree.mkdir("cwd");
    const std::string file = tree.write("victim/a.txt", "a");
    const std::string folder = tree.path("victim/folder");
    tree.write("victim/folder/inner.txt", "i");
    const std::string odd = tree.write("victim/line\nbreak.txt", "n");
    tree.write("keep/k.txt", "keep");
    const std::string link = tree.path("victim/link");
    ASSERT_EQ(::symlink(tree.path("keep").c_str(), link.c_str()), 0);

    // The empty second argument leaves the data home at its default, which the next check expects
    // to be home/.local/share/Trash.
    std::string complaint = inChildWithHome(home, "", cwd, [&]() -> std::string {
        const std::string trash = home + "/.local/share/Trash";
        CHECK_OR_SAY(homeTrashFolder() == trash);
        for (const std::string& path : {file, folder, odd, link})
            CHECK_OR_SAY(moveToTrash(path) == TrashResult::Trashed);
        for (const char* name : {"a.txt", "folder", "line\nbreak.txt", "link"}) {
            CHECK_OR_SAY(exists(trash + "/files/" + name));
            CHECK_OR_SAY(exists(trash + "/info/" + name + ".trashinfo"));
        }
        struct stat st {};
        // lstat, because the link itself must arrive in the Trash as a link, not the folder it
        // points to.
        CHECK_OR_SAY(::lstat((trash + "/files/link").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        CHECK_OR_SAY(exists(trash + "/files/folder/inner.txt"));
        // The file is already gone, so a second attempt reports Vanished rather than Failed.
        CHECK_OR_SAY(moveToTrash(file) == TrashResult::Vanished);
        return {};
    });
    EXPECT_EQ(complaint, "");
    // No Trash parts may appear in the working folder or beside the victims. The link's target
    // must stay intact, and the root must hold only the four folders the test made.
    EXPECT_TRUE(namesIn(cwd).empty());
    EXPECT_TRUE(namesIn(tree.path("victim")).empty());
    EXPECT_EQ(dwtest::readFile(tree.path("keep/k.txt")), "keep");
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"cwd", "home", "keep", "victim"}));
    EXPECT_TRUE(strayTrashParts(tree.root()).empty());
}

TEST(Trash, UsesAndCreatesXdgDataHome)
{
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string dataHome = tree.path("xdg/data");
    const std::string file = tree.write("a.txt", "a");

    const std::string cwd = tree.mkdir("cwd");
    std::string complaint = inChildWithHome(home, dataHome, cwd, [&]() -> std::string {
        // dataHome does not exist before this call, so moveToTrash must create it along with the
        // Trash inside it.
        CHECK_OR_SAY(homeTrashFolder() == dataHome + "/Trash");
        CHECK_OR_SAY(moveToTrash(file) == TrashResult::Trashed);
        CHECK_OR_SAY(exists(dataHome + "/Trash/files/a.txt"));
        return {};
    });
    EXPECT_EQ(complaint, "");
    // With XDG_DATA_HOME set, nothing may be written under HOME.
    EXPECT_TRUE(namesIn(home).empty());
    EXPECT_TRUE(strayTrashParts(tree.root()).empty());
}

TEST(Trash, AFileSystemWhereNoTrashCanBeMadeIsReportedAndLeftAlone)
{
    TempTree tree;
    tree.mkdir("mnt");
    // Returns null when mounting is not allowed, which the next line turns into a skip.
    auto mounted = dwtest::ScopedMount::tmpfs(tree.path("mnt"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string file = tree.write("mnt/a.txt", "a");
    const std::string home = tree.mkdir("home");
    // Links where the Trashes would be, planted by someone else: never followed.
    const std::string planted = tree.mkdir("planted");
    ASSERT_EQ(::mkdir(tree.path("planted/sticky").c_str(), 01777), 0);
    // mkdir's mode is reduced by the umask, so chmod sets 01777 for certain. The same pair recurs
    // below for every sticky or world-writable folder.
    ASSERT_EQ(::chmod(tree.path("planted/sticky").c_str(), 01777), 0);
    // The shared .Trash is a link to a sticky folder elsewhere, and .Trash-UID is a link to
    // another folder. Neither may be used.
    ASSERT_EQ(::symlink(tree.path("planted/sticky").c_str(), tree.path("mnt/.Trash").c_str()), 0);
    const std::string own = tree.path("mnt/.Trash-" + std::to_string(::geteuid()));
    ASSERT_EQ(::symlink(planted.c_str(), own.c_str()), 0);

    std::string complaint = inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        // Neither volume Trash is usable and the home Trash is on another file system, so the
        // result is NoTrash.
        CHECK_OR_SAY(moveToTrash(file) == TrashResult::NoTrash);
        return {};
    });
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(dwtest::readFile(file), "a");
    // Neither link target received anything, and the home Trash was not made as a fallback.
    EXPECT_EQ(namesIn(planted), std::vector<std::string>{"sticky"});
    EXPECT_TRUE(namesIn(tree.path("planted/sticky")).empty());
    EXPECT_TRUE(namesIn(home).empty());
}

TEST(Trash, TrashCliListsAndRestoresWhatWeTrashed)
{
    int status = 0;
    // Each command -v fails when its tool is missing, so status is non-zero unless both exist.
    run("command -v trash-list && command -v trash-restore", status);
    if (status != 0)
        GTEST_SKIP() << "trash-cli (trash-list, trash-restore) is not installed";
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string dataHome = home + "/.local/share";
    const std::string docs = tree.mkdir("docs");
    const std::string report = tree.write("docs/report.txt", "quarterly");
    // A non-ASCII folder name with spaces, to check that trash-cli decodes our encoded Path.
    const std::string folder = tree.path("docs/Папка с пробелом");
    tree.write("docs/Папка с пробелом/inner.txt", "inner");

    std::string complaint = inChildWithHome(home, dataHome, docs, [&]() -> std::string {
        CHECK_OR_SAY(moveToTrash(report) == TrashResult::Trashed);
        CHECK_OR_SAY(moveToTrash(folder) == TrashResult::Trashed);
        return {};
    });
    ASSERT_EQ(complaint, "");
    ASSERT_FALSE(exists(report));

    const std::string env = "env HOME='" + home + "' XDG_DATA_HOME='" + dataHome + "' ";
    std::string listed = run(env + "trash-list 2>/dev/null", status);
    // trash-list ends each line with the original path, so a leading space and a trailing newline
    // match the path whole.
    EXPECT_NE(listed.find(" " + report + "\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" " + folder + "\n"), std::string::npos) << listed;

    // trash-restore numbers what was trashed from the current folder and asks which one.
    const std::string restore = "cd '" + docs + "' && " + env + "trash-restore";
    // With stdin at /dev/null, trash-restore prints its numbered menu and gets no answer. The
    // first word of the line ending in the report's path is its number.
    std::string menu = run(restore + " </dev/null 2>&1", status);
    std::string index;
    std::istringstream lines(menu);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with(" " + report)) {
            std::istringstream words(line);
            words >> index;
        }
    }
    ASSERT_FALSE(index.empty()) << menu;
    // The number is piped in as the answer. The report must come back while the folder stays
    // listed.
    run("echo " + index + " | (" + restore + ") >/dev/null 2>&1", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dwtest::readFile(report), "quarterly");
    listed = run(env + "trash-list 2>/dev/null", status);
    EXPECT_EQ(listed.find(" " + report + "\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" " + folder + "\n"), std::string::npos) << listed;
}

// The lines of a .trashinfo after its header, in order.
std::string infoBody(const std::string& infoFile)
{
    // The text after the header. Without the header, the result is "no header: " plus the text, so
    // any comparison fails and shows it.
    const std::string text = dwtest::readFile(infoFile);
    const std::string header = "[Trash Info]\n";
    return text.rfind(header, 0) == 0 ? text.substr(header.size()) : "no header: " + text;
}

bool isDeletionDateLine(const std::string& line)
{
    // DeletionDate=YYYY-MM-DDThh:mm:ss, local time, nothing after it.
    const std::string prefix = "DeletionDate=";
    // The date must be exactly 19 characters after the 13-character prefix, with nothing after it.
    if (line.rfind(prefix, 0) != 0 || line.size() != prefix.size() + 19)
        return false;
    const std::string date = line.substr(prefix.size());
    for (std::size_t i = 0; i < date.size(); ++i) {
        // Positions 4 and 7 must hold '-', 10 'T', and 13 and 16 ':'. Every other position must be
        // a digit, with '0' standing for "a digit" here.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0' ? !std::isdigit(static_cast<unsigned char>(date[i])) : date[i] != expected)
            return false;
    }
    return true;
}

TEST(Trash, InfoIsWrittenPercentEncodedUnderAFreeName)
{
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string trash = home + "/.local/share/Trash";
    // A name with non-ASCII letters, a space and a percent sign, all of which need
    // percent-encoding in Path.
    const std::string first = tree.write("docs/Отчёт 100%.txt", "first");
    const std::string odd = tree.write("docs/a#b?c&d+e", "odd");

    std::string complaint = inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        CHECK_OR_SAY(moveToTrash(first) == TrashResult::Trashed);
        // Another file of the same name, and a name taken in files/ without its info.
        tree.write("docs/Отчёт 100%.txt", "second");
        std::FILE* stray = std::fopen((trash + "/files/Отчёт 100%.txt.3").c_str(), "w");
        CHECK_OR_SAY(stray && std::fputs("stray", stray) >= 0 && std::fclose(stray) == 0);
        CHECK_OR_SAY(moveToTrash(first) == TrashResult::Trashed);
        tree.write("docs/Отчёт 100%.txt", "third");
        CHECK_OR_SAY(moveToTrash(first) == TrashResult::Trashed);
        CHECK_OR_SAY(moveToTrash(odd) == TrashResult::Trashed);
        return {};
    });
    ASSERT_EQ(complaint, "");
    // The expected Path: each UTF-8 byte of the name becomes %XX, a space becomes %20 and %
    // becomes %25, while / and . stay as they are.
    const std::string encoded = tree.path("docs/%D0%9E%D1%82%D1%87%D1%91%D1%82%20100%25.txt");
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"Отчёт 100%.txt", "first"}, {"Отчёт 100%.txt.2", "second"}, {"Отчёт 100%.txt.4", "third"}}) {
        EXPECT_EQ(dwtest::readFile(trash + "/files/" + name), content) << name;
        std::istringstream lines(infoBody(trash + "/info/" + name + ".trashinfo"));
        std::string path;
        std::string date;
        std::getline(lines, path);
        std::getline(lines, date);
        EXPECT_EQ(path, "Path=" + encoded) << name;
        EXPECT_TRUE(isDeletionDateLine(date)) << date;
    }
    EXPECT_EQ(dwtest::readFile(trash + "/files/Отчёт 100%.txt.3"), "stray");
    EXPECT_FALSE(exists(trash + "/info/Отчёт 100%.txt.3.trashinfo"));
    // #, ?, & and + are encoded as %23, %3F, %26 and %2B.
    EXPECT_EQ(infoBody(trash + "/info/a#b?c&d+e.trashinfo").rfind("Path=" + tree.path("docs/a%23b%3Fc%26d%2Be") + "\n", 0),
              0u);
    struct stat st {};
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    // A Trash created by moveToTrash must be private to its owner.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// A tmpfs for one test, or a reason to skip.
std::unique_ptr<dwtest::ScopedMount> mountTmpfs(TempTree& tree, const std::string& at)
{
    tree.mkdir(at);
    return dwtest::ScopedMount::tmpfs(tree.path(at), TempTree::userUid());
}

TEST(Trash, OnAnotherFileSystemTheTrashIsMadeAtItsTopFolder)
{
    TempTree tree;
    auto mounted = mountTmpfs(tree, "mnt");
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string file = tree.write("mnt/sub/a b.txt", "a");
    const std::string again = tree.write("mnt/other/a b.txt", "again");
    const std::string home = tree.mkdir("home");
    // The per-user Trash at the top of the tmpfs, used because the home Trash is on another file
    // system.
    const std::string topTrash = tree.path("mnt/.Trash-" + std::to_string(::geteuid()));

    std::string complaint = inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        CHECK_OR_SAY(moveToTrash(file) == TrashResult::Trashed);
        CHECK_OR_SAY(moveToTrash(again) == TrashResult::Trashed);
        return {};
    });
    ASSERT_EQ(complaint, "");
    EXPECT_TRUE(namesIn(home).empty());
    EXPECT_EQ(dwtest::readFile(topTrash + "/files/a b.txt"), "a");
    // The second file has the same name, so it gets the .2 suffix in files/ and in info/.
    EXPECT_EQ(dwtest::readFile(topTrash + "/files/a b.txt.2"), "again");
    // Relative to the top folder, as trash-cli and GIO read a top folder's Trash.
    EXPECT_EQ(infoBody(topTrash + "/info/a b.txt.trashinfo").rfind("Path=sub/a%20b.txt\n", 0), 0u);
    EXPECT_EQ(infoBody(topTrash + "/info/a b.txt.2.trashinfo").rfind("Path=other/a%20b.txt\n", 0), 0u);
    struct stat st {};
    // lstat, because the top Trash must be a real directory, not a link, with mode 0700 and owned
    // by us.
    ASSERT_EQ(::lstat(topTrash.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    int status = 0;
    run("command -v trash-list", status);
    // Without trash-cli, the test passes on the checks above alone.
    if (status != 0)
        return;  // trash-cli is not installed: its reading is not checked
    const std::string listed =
        run("env HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' trash-list 2>/dev/null", status);
    // trash-list must join the relative Path with the mount's top and show the full original
    // paths.
    EXPECT_NE(listed.find(" " + file + "\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" " + again + "\n"), std::string::npos) << listed;
}

TEST(Trash, AnAdministratorsStickyTrashIsUsedOnlyWhenItIsNoLink)
{
    TempTree tree;
    auto mounted = mountTmpfs(tree, "mnt");
    auto linked = mountTmpfs(tree, "linked");
    if (!mounted || !linked)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string uid = std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(tree.path("mnt/.Trash").c_str(), 01777), 0);
    ASSERT_EQ(::chmod(tree.path("mnt/.Trash").c_str(), 01777), 0);
    // On the other file system .Trash is a link to a sticky folder of the same file system.
    ASSERT_EQ(::mkdir(tree.path("linked/shared").c_str(), 01777), 0);
    ASSERT_EQ(::chmod(tree.path("linked/shared").c_str(), 01777), 0);
    // A relative link whose target is a sticky folder on the same tmpfs. The link itself must
    // disqualify it.
    ASSERT_EQ(::symlink("shared", tree.path("linked/.Trash").c_str()), 0);
    const std::string first = tree.write("mnt/a.txt", "a");
    const std::string second = tree.write("linked/b.txt", "b");

    std::string complaint = inChildWithHome(tree.mkdir("home"), "", tree.mkdir("cwd"), [&]() -> std::string {
        CHECK_OR_SAY(moveToTrash(first) == TrashResult::Trashed);
        CHECK_OR_SAY(moveToTrash(second) == TrashResult::Trashed);
        return {};
    });
    ASSERT_EQ(complaint, "");
    // The sticky shared .Trash gets a per-UID folder holding files/ and info/, and no .Trash-UID
    // is made on that volume.
    EXPECT_EQ(dwtest::readFile(tree.path("mnt/.Trash/" + uid + "/files/a.txt")), "a");
    EXPECT_TRUE(exists(tree.path("mnt/.Trash/" + uid + "/info/a.txt.trashinfo")));
    EXPECT_FALSE(exists(tree.path("mnt/.Trash-" + uid)));
    // On the linked volume, the move falls back to .Trash-UID and the linked sticky folder stays
    // empty.
    EXPECT_EQ(dwtest::readFile(tree.path("linked/.Trash-" + uid + "/files/b.txt")), "b");
    EXPECT_TRUE(namesIn(tree.path("linked/shared")).empty());
}

TEST(Trash, GioListsWhatWeTrashed)
{
    int status = 0;
    run("command -v gio && command -v dbus-run-session && test -x /usr/libexec/gvfsd-trash", status);
    if (status != 0)
        GTEST_SKIP() << "gio, dbus-run-session or the gvfs Trash backend is not installed";
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string file = tree.write("docs/Отчёт за май.txt", "may");
    std::string complaint = inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        CHECK_OR_SAY(moveToTrash(file) == TrashResult::Trashed);
        return {};
    });
    ASSERT_EQ(complaint, "");
    const std::string listed = run("env HOME='" + home + "' XDG_DATA_HOME='" + home +
                                       "/.local/share' timeout 60 dbus-run-session -- gio list -a "
                                       "trash::orig-path trash:/// 2>&1",
                                   status);
    // Some environments cannot start the backend, and that is a skip rather than a failure.
    if (listed.find("Operation not supported") != std::string::npos)
        GTEST_SKIP() << "the gvfs Trash backend does not run here: " << listed;
    // gio prints a byte-string attribute with its bytes past ASCII as \xHH.
    std::string shown;
    for (unsigned char c : file) {
        char escaped[8];
        // ASCII bytes stay as they are, and any byte from 0x80 up becomes \x with two lowercase
        // hex digits. The longest piece, four characters plus NUL, fits in 8.
        std::snprintf(escaped, sizeof escaped, c < 0x80 ? "%c" : "\\x%02x", c);
        shown += escaped;
    }
    EXPECT_NE(listed.find("trash::orig-path=" + shown + "\n"), std::string::npos) << listed;
}

}  // namespace

namespace {

using dw::platform::TrashMoveWatch;
using dw::platform::watchTrashMoveForTests;

bool exchange(const std::string& a, const std::string& b)
{
    // renameat2 with RENAME_EXCHANGE swaps two existing names atomically. It returns false when
    // either is missing or the call fails.
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// A test's watch on the move, taken away when the test ends.
struct ScopedTrashWatch {
    explicit ScopedTrashWatch(TrashMoveWatch watch) { watchTrashMoveForTests(std::move(watch)); }
    ~ScopedTrashWatch() { watchTrashMoveForTests({}); }
};

}  // namespace

// Another program exchanges the checked entry for another one right before
// the move: what arrives in files/ is compared with what was checked,
// through the Trash's handle, and the other entry goes back to its name.
TEST(TrashRaces, AnEntryExchangedRightBeforeTheMoveGoesBack)
{
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string trash = home + "/.local/share/Trash";
    const std::string marked = tree.write("docs/marked.txt", "marked");
    const std::string other = tree.write("docs/other.txt", "other");
    std::string complaint = inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        int exchanged = 0;
        // The first hook runs right before the move and swaps the checked file with the other one.
        // The count proves it ran exactly once.
        ScopedTrashWatch watch({[&] { exchanged += exchange(marked, other) ? 1 : 0; }, {}});
        CHECK_OR_SAY(moveToTrash(marked) == TrashResult::Failed);
        CHECK_OR_SAY(exchanged == 1);
        return {};
    });
    EXPECT_EQ(complaint, "");
    // The exchange left other's content under marked. That entry went back to its name, so both
    // files stay swapped and the Trash is empty.
    EXPECT_EQ(dwtest::readFile(marked), "other");
    EXPECT_EQ(dwtest::readFile(other), "marked");
    EXPECT_TRUE(namesIn(trash + "/files").empty());
    EXPECT_TRUE(namesIn(trash + "/info").empty());
}

// The same exchange, and then a new file takes the entry's old name before
// it can go back: that file is never replaced; the entry stays in the Trash
// with its description, whole and restorable.
TEST(TrashRaces, GoingBackNeverReplacesANameTakenMeanwhile)
{
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string trash = home + "/.local/share/Trash";
    const std::string marked = tree.write("docs/marked.txt", "marked");
    const std::string other = tree.write("docs/other.txt", "other");
    std::string complaint = inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        std::string arrived;
        // The second hook gets the arrived name and writes a new file at marked's old path before
        // the entry can go back.
        ScopedTrashWatch watch({[&] { (void)exchange(marked, other); },
                                [&](int, const std::string& name) {
                                    arrived = name;
                                    tree.write("docs/marked.txt", "saved meanwhile");
                                }});
        CHECK_OR_SAY(moveToTrash(marked) == TrashResult::Failed);
        CHECK_OR_SAY(arrived == "marked.txt");
        return {};
    });
    EXPECT_EQ(complaint, "");
    // The new file survives. The exchanged entry, which holds other's content, stays in the Trash
    // with info naming marked's path.
    EXPECT_EQ(dwtest::readFile(marked), "saved meanwhile");
    EXPECT_EQ(dwtest::readFile(other), "marked");
    EXPECT_EQ(dwtest::readFile(trash + "/files/marked.txt"), "other");
    EXPECT_NE(dwtest::readFile(trash + "/info/marked.txt.trashinfo").find("Path=" + marked + "\n"),
              std::string::npos);
}

// A Trash on a volume that another account could fill is never used: one
// owned by another account, reached through a link, or writable by others
// without the sticky bit, at any of its three levels. The administrator's
// shared Trash falls back to our own .Trash-UID; our own falls back to the
// question about deleting for good (NoTrash), with nothing changed.
TEST(TrashRaces, AnotherAccountsTrashIsNeverUsed)
{
    // Chowning folders to another account needs root.
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "planting folders of another account needs root";
    const std::string uid = std::to_string(::geteuid());
    const uid_t other = TempTree::userUid();
    enum class Plant { OwnedByOther, Link, OthersWrite };
    struct Case {
        std::string part;  // what is planted, below the volume's top
        Plant plant;
        TrashResult result;
        std::string usedTrash;  // where the file goes when it does
    };
    const std::string own = ".Trash-" + uid;
    // A planted problem at any level of our own .Trash-UID gives NoTrash. A planted problem in the
    // shared .Trash/UID falls back to .Trash-UID.
    const std::vector<Case> cases = {
        {own, Plant::OwnedByOther, TrashResult::NoTrash, ""},
        {own, Plant::Link, TrashResult::NoTrash, ""},
        {own, Plant::OthersWrite, TrashResult::NoTrash, ""},
        {own + "/files", Plant::OwnedByOther, TrashResult::NoTrash, ""},
        {own + "/files", Plant::Link, TrashResult::NoTrash, ""},
        {own + "/files", Plant::OthersWrite, TrashResult::NoTrash, ""},
        {own + "/info", Plant::OwnedByOther, TrashResult::NoTrash, ""},
        {own + "/info", Plant::OthersWrite, TrashResult::NoTrash, ""},
        {".Trash/" + uid, Plant::OwnedByOther, TrashResult::Trashed, own},
        {".Trash/" + uid, Plant::OthersWrite, TrashResult::Trashed, own},
        {".Trash/" + uid + "/info", Plant::Link, TrashResult::Trashed, own},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.part);
        TempTree tree;
        auto mounted = mountTmpfs(tree, "mnt");
        // A skip from inside the loop ends the whole test, not just this row.
        if (!mounted)
            GTEST_SKIP() << "mounting a tmpfs is not allowed here";
        const std::string top = tree.path("mnt/");
        // The administrator's shared Trash, only where that is what is planted in.
        if (row.part.rfind(".Trash/", 0) == 0) {
            ASSERT_EQ(::mkdir((top + ".Trash").c_str(), 01777), 0);
            ASSERT_EQ(::chmod((top + ".Trash").c_str(), 01777), 0);
        }
        // The levels above the planted one are ours alone.
        for (std::size_t slash = row.part.find('/'); slash != std::string::npos;
             slash = row.part.find('/', slash + 1)) {
            if (row.part.substr(0, slash) != ".Trash") {
                ASSERT_EQ(::mkdir((top + row.part.substr(0, slash)).c_str(), 0700), 0);
            }
        }
        const std::string planted = top + row.part;
        const std::string elsewhere = tree.mkdir("elsewhere");
        switch (row.plant) {
        case Plant::OwnedByOther:
            // A directory owned by the other account.
            ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
            ASSERT_EQ(::chown(planted.c_str(), other, other), 0);
            break;
        case Plant::Link:
            // The link's target is ours, so only the link itself makes the Trash unacceptable.
            ASSERT_EQ(::chown(elsewhere.c_str(), ::geteuid(), ::getegid()), 0);
            ASSERT_EQ(::symlink(elsewhere.c_str(), planted.c_str()), 0);
            break;
        case Plant::OthersWrite:
            // World-writable without the sticky bit.
            ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
            break;
        }
        const std::string file = tree.write("mnt/a.txt", "a");
        std::string complaint = inChildWithHome(tree.mkdir("home"), "", tree.mkdir("cwd"), [&]() -> std::string {
            const TrashResult result = moveToTrash(file);
            if (result != row.result)
                return "result " + std::to_string(static_cast<int>(result));
            return {};
        });
        EXPECT_EQ(complaint, "");
        EXPECT_TRUE(namesIn(elsewhere).empty());
        if (row.plant != Plant::Link) {
            EXPECT_TRUE(namesIn(planted).empty());
        }
        // NoTrash rows leave the file in place. Trashed rows find it in .Trash-UID with its info.
        if (row.usedTrash.empty()) {
            EXPECT_EQ(dwtest::readFile(file), "a");
        } else {
            EXPECT_EQ(dwtest::readFile(top + row.usedTrash + "/files/a.txt"), "a");
            EXPECT_TRUE(exists(top + row.usedTrash + "/info/a.txt.trashinfo"));
        }
    }
}
