#include "engine/settings/protected_files.h"

#include "engine/search/file_entry.h"
#include "platform/file_status.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The high security level looks at a file's extension (after the last dot of
// its name) and at the shared-object and kernel-module names, never at the
// path's last letters: a Word document or a file named "telecom" is ordinary.
TEST(ProtectedFiles, ExtensionsOfTheNameDecide)
{
    struct Case {
        const char* name;
        bool isProtected;
    };
    const Case cases[] = {
        {"report.docx", false},     {"telecom", false},        {"Bobcat", false},
        {"SYS", false},             {"notes.exe.txt", false},  {"noext", false},
        {".bashrc", false},         {".exe", false},           {"trailing.", false},
        {"folder.exe/readme", false}, {"folder.sys/telecom", false},
        {"setup.exe", true},        {"a.DLL", true},           {"driver.Sys", true},
        {"archive.tar.sys", true},  {".hidden.bat", true},     {"folder.txt/setup.exe", true},
        {"libx.so", true},          {"libx.so.1", true},       {"libx.so.1.2.3", true},
        {"mod.ko", true},           {"notes.solution", false}, {"libx.so.txt", false},
    };
    dwtest::TempTree tree;
    for (const Case& c : cases) {
        const std::string path = tree.write(c.name, "x");
        auto status = dw::platform::statPath(path);
        ASSERT_TRUE(status) << path;
        EXPECT_EQ(dw::isProtectedFile(path, status->attributes), c.isProtected) << c.name;
    }
    // The system attribute protects whatever the name.
    EXPECT_TRUE(dw::isProtectedFile(tree.path("report.docx"), dw::attr::System));
}

}  // namespace
