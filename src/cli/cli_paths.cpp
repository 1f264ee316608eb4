/*
 * Turns folder names from the command line into absolute paths and checks the --keep-in folders
 * before a search relies on them. absoluteFolder folds the path purely as text against the working
 * folder. resolveKeptFolders checks each entry with stat, then adds every form that
 * resolvedExclusions gives for it to `resolved`.
 */
#include "cli/cli_paths.h"

#include "engine/search/folder_walker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <memory>
#include <vector>

namespace dw::cli {

namespace {

std::string workingFolder()
{
    // getcwd with a null buffer allocates the string, and free releases it; if the call fails, the
    // root "/" is used as the working folder.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

}  // namespace

std::string absoluteFolder(const std::string& folder)
{
    const std::string full = !folder.empty() && folder[0] == '/' ? folder : workingFolder() + '/' + folder;
    std::vector<std::string> names;
    // The <= bound makes the text after the last slash count as a name. With working folder
    // /home/u, "a/../b/./c" yields "/home/u/b/c/". A ".." at the root is dropped, so "/.." gives
    // "/".
    for (std::size_t start = 0; start <= full.size();) {
        std::size_t slash = full.find('/', start);
        if (slash == std::string::npos)
            slash = full.size();
        std::string name = full.substr(start, slash - start);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
        start = slash + 1;
    }
    std::string result = "/";
    for (const std::string& name : names)
        result += name + '/';
    return result;
}

bool resolveKeptFolders(const std::vector<std::string>& given, std::vector<std::string>& resolved,
                        std::string& error)
{
    for (const std::string& folder : given) {
        const std::string quoted = "Параметр --keep-in: \"" + folder + "\" — ";
        if (folder.empty()) {
            error = "Параметр --keep-in: пустое имя папки.";
            return false;
        }
        // A typo must not pass silently: its copies would go unprotected.
        const std::string absolute = absoluteFolder(folder);
        // Without the trailing '/', so that a file is told from a missing name.
        const std::string named = absolute.size() > 1 ? absolute.substr(0, absolute.size() - 1) : absolute;
        // stat follows links, so a link to a folder is accepted as a folder.
        struct stat st {};
        if (::stat(named.c_str(), &st) != 0) {
            // A missing path and a path through a file are reported as "no such folder"; any other
            // errno, such as a permission error, is reported as "inaccessible".
            error = quoted + (errno == ENOENT || errno == ENOTDIR ? "нет такой папки." : "папка недоступна.");
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = quoted + "не папка.";
            return false;
        }
        // Entries are appended, so `resolved` holds the forms of every entry checked before the
        // first failure as well as any it already held.
        for (std::string& form : resolvedExclusions({absolute}))
            resolved.push_back(std::move(form));
    }
    return true;
}

}  // namespace dw::cli
