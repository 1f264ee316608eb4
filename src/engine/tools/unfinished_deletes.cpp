#include "engine/tools/unfinished_deletes.h"

#include "engine/operations/checked_remove.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace dw {

namespace {

// A process that may still be between renaming and unlinking its name; one
// we may not signal is alive too.
bool processRuns(pid_t pid)
{
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool isUnfinishedDelete(std::string_view name, const struct stat& st, uid_t user)
{
    const std::optional<PrivateNameParts> parts = privateNameParts(name);
    return parts && parts->inode == st.st_ino && st.st_uid == user && !processRuns(parts->pid);
}

bool finishUnfinishedDelete(int folderFd, const std::string& name, const struct stat& st)
{
    return removedOrGone(removeChecked(folderFd, name, st));
}

}  // namespace dw
