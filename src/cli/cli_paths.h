#pragma once

#include <string>
#include <vector>

namespace dw::cli {

// `folder` made absolute against the working folder and cleaned as text
// ("//", "." and ".." folded, no link followed), ending with '/'. The bytes
// of each name are kept as given: a name that is not valid UTF-8 still
// names the same folder.
std::string absoluteFolder(const std::string& folder);

// The folders named by --keep-in, resolved as the search resolves its scope
// folders (absoluteFolder, then every link, "." and ".." as the kernel sees
// them), each given both as named and as resolved so that rows found under
// either path match. False, with a Russian `error` naming the first bad
// entry, when one is empty or names no existing folder; reads only status.
bool resolveKeptFolders(const std::vector<std::string>& given, std::vector<std::string>& resolved,
                        std::string& error);

}  // namespace dw::cli
