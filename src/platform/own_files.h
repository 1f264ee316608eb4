#pragma once

#include <cstdint>
#include <string>

namespace dw::platform {

// Opens `path` for reading, never through a link in its last component,
// only when it is a regular file that the running account owns and that
// neither its group nor others may write, all checked on the opened
// descriptor. Returns the descriptor (and its size), or -1: another
// account's file, or one others could have written, is never read.
int openOwnFile(const std::string& path, std::uint64_t& size);

// Opens the folder `folder` (a path ending or not with '/') for writing the
// running account's own files: only when it belongs to that account and
// neither its group nor others may write it. A missing folder is created
// (0700), and its missing parents, but only inside a folder that belongs to
// this account or to root: a program run by root with another account's
// environment (sudo -E) leaves that account's folders alone. Returns the
// descriptor, or -1.
int openOwnFolder(const std::string& folder);

// Creates a new file of mode 0600 in `folderFd`, named `stem` and a unique
// ending; returns its descriptor and its name in `name`, or -1.
int createUniqueFile(int folderFd, const std::string& stem, std::string& name);

}  // namespace dw::platform
