/*
 * Implements the temporary test tree: the constructor makes a uniquely named folder under TMPDIR
 * (or /tmp), the methods create folders and files beneath it, and the destructor restores owner
 * permissions on every folder before removing everything. When the process runs as root, each
 * created path is handed to the fixed ordinary account through ownAsUser, and runAsUser forks a
 * child that drops to that account. Free helpers read files, test for names without following
 * links, and make repeatable pseudo-random bytes.
 */
#include "support/temp_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dwtest {

uid_t TempTree::userUid() { return 1000; }
uid_t TempTree::ownerUid() { return runningAsRoot() ? userUid() : ::geteuid(); }
bool TempTree::runningAsRoot() { return ::geteuid() == 0; }

bool TempTree::runAsUser(const std::function<bool()>& body)
{
    if (!runningAsRoot())
        return body();
    // Forking confines the privilege drop to the child, so the test process keeps running as root.
    pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid gives up root, setgroups and setgid would be refused.
        // Exit code 2 marks a failed switch, apart from the body's 1.
        if (::setgroups(0, nullptr) != 0 || ::setgid(userUid()) != 0 || ::setuid(userUid()) != 0) {
            std::fprintf(stderr, "cannot switch to the ordinary test account (uid %u): %s\n",
                         static_cast<unsigned>(userUid()), std::strerror(errno));
            ::_exit(2);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // Gives false if fork failed (child is -1), the wait failed, or the child was killed by a
    // signal.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TempTree::TempTree()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dwtest-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The trailing '/' lets path() append relative names directly.
    root_ = pattern + "/";
    ownAsUser(root_);
}

TempTree::~TempTree()
{
    std::error_code ec;
    // Make every folder writable again so that the cleanup cannot fail.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped so that permissions never change on a target outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator never visits the root itself, and a root without owner permissions would block
    // removal.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

void TempTree::ownAsUser(const std::string& absolutePath)
{
    if (runningAsRoot())
        (void)::lchown(absolutePath.c_str(), userUid(), userUid());
}

std::string TempTree::mkdir(const std::string& relative)
{
    fs::path full = fs::path(root_) / relative;
    std::error_code ec;
    fs::create_directories(full, ec);
    // Own every level below the root.
    for (fs::path p = full; p.string().size() > root_.size() - 1 && p != p.parent_path(); p = p.parent_path())
        ownAsUser(p.string());
    return full.string();
}

std::string TempTree::write(const std::string& relative, const std::string& content)
{
    fs::path full = fs::path(root_) / relative;
    if (full.has_parent_path())
        mkdir(fs::relative(full.parent_path(), root_).string());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    ownAsUser(full.string());
    return full.string();
}

std::string TempTree::writeSized(const std::string& relative, std::uint64_t size, unsigned seed)
{
    return write(relative, makeBytes(size, seed));
}

void TempTree::age(const std::string& relative, std::int64_t secondsAgo)
{
    auto now = std::chrono::system_clock::now();
    std::int64_t then = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - secondsAgo;
    // Both access and modify times get the same value; a negative secondsAgo sets them in the
    // future.
    struct timespec times[2] = {{static_cast<time_t>(then), 0}, {static_cast<time_t>(then), 0}};
    ::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string makeBytes(std::uint64_t size, unsigned seed)
{
    // A fixed seed gives the same mt19937 sequence everywhere; each byte takes the low 8 bits of
    // one output.
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

}  // namespace dwtest
