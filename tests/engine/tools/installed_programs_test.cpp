/*
 * Tests how installedPrograms lists the desktop entries found in ApplicationFolders (one user
 * folder and an ordered list of system folders) and pairs each entry with an uninstall command
 * from an OriginLookup. ScriptedLookup answers from a map keyed by entry id, so listing and
 * shadowing can be checked without any package system. SystemOriginLookup is checked on flatpak
 * and snap paths, on dpkg output and on apt plans. Other tests cover removeProgramEntry and
 * writeHiddenOverride, which delete a user's entry or hide a system one behind a user-side copy,
 * and the name checks that keep crafted ids out of commands.
 */
#include "engine/tools/installed_programs.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using dwtest::TempTree;

namespace {

// Knows the origin of the entries it was told about, by id.
class ScriptedLookup final : public dw::OriginLookup {
public:
    std::map<std::string, dw::CommandLine> commands;
    // Returns one CommandLine per entry, in the same order; an id that is not in the map gets an
    // empty CommandLine.
    std::vector<dw::CommandLine> uninstallCommands(const std::vector<dw::platform::DesktopEntry>& entries) override
    {
        std::vector<dw::CommandLine> result;
        for (const auto& entry : entries)
            result.push_back(commands.count(entry.id) ? commands[entry.id] : dw::CommandLine{});
        return result;
    }
};

std::string entryText(const std::string& name, const std::string& extra = "")
{
    // A minimal application entry. The leading comment line must be skipped by the parser, and
    // extra keys go just before Exec.
    return "# comment\n[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra + "Exec=true\n";
}

dw::platform::ApplicationFolders foldersIn(const TempTree& tree)
{
    // The user folder comes first, then the system folders in order: local before usr.
    return {tree.path("home/applications"), {tree.path("local/applications"), tree.path("usr/applications")}};
}

std::vector<std::string> ids(const std::vector<dw::UninstallEntry>& programs)
{
    std::vector<std::string> result;
    for (const auto& program : programs)
        result.push_back(program.entry.id);
    return result;
}

}  // namespace

TEST(DesktopEntries, ParsesTheMainGroupOnly)
{
    // Hidden=true appears only under a Desktop Action group, which the parser must ignore.
    const auto entry = dw::platform::parseDesktopEntry(
        "[Desktop Entry]\nName=Text Editor\nName[ru]=Текстовый\\sредактор\nNoDisplay=true\n"
        "X-Flatpak=org.example.Editor\n[Desktop Action new]\nName=New Window\nHidden=true\n");
    EXPECT_EQ(entry.name, "Text Editor");
    // displayName gives the Name[ru] value, with the \s escape turned into a space.
    EXPECT_EQ(entry.displayName(), "Текстовый редактор");
    EXPECT_TRUE(entry.noDisplay);
    EXPECT_FALSE(entry.hidden);
    // The X-Flatpak key is read into flatpakId.
    EXPECT_EQ(entry.flatpakId, "org.example.Editor");
}

TEST(InstalledPrograms, UserEntriesShadowSystemOnesAndInvisibleOrUnknownOnesAreLeftOut)
{
    TempTree tree;
    tree.write("usr/applications/editor.desktop", entryText("Editor", "Name[ru]=Редактор\n"));
    // The user's copy of editor.desktop shadows the system one, but keeps its path in systemPath.
    tree.write("home/applications/editor.desktop", entryText("My Editor"));
    // An entry in a subfolder gets the subfolder name joined to its id by a dash:
    // kde/viewer.desktop becomes kde-viewer.desktop.
    tree.write("usr/applications/kde/viewer.desktop", entryText("Viewer"));
    tree.write("local/applications/viewer2.desktop", entryText("Zeta"));
    // viewer2.desktop is in two system folders, and the earlier folder, local, wins.
    tree.write("usr/applications/viewer2.desktop", entryText("Shadowed"));
    // NoDisplay and Hidden entries are left out even though the lookup has commands for them.
    tree.write("usr/applications/settings.desktop", entryText("Settings", "NoDisplay=true\n"));
    tree.write("usr/applications/gone.desktop", entryText("Gone", "Hidden=true\n"));
    // The lookup knows no command for this id, so it is left out.
    tree.write("usr/applications/unknown.desktop", entryText("Unknown origin"));
    tree.write("usr/applications/readme.txt", "not an entry");
    ScriptedLookup lookup;
    for (const char* id : {"editor.desktop", "kde-viewer.desktop", "viewer2.desktop", "settings.desktop", "gone.desktop"})
        lookup.commands[id] = {"/bin/true", id};

    const auto programs = dw::installedPrograms(foldersIn(tree), lookup);
    ASSERT_EQ(ids(programs), (std::vector<std::string>{"editor.desktop", "kde-viewer.desktop", "viewer2.desktop"}));
    EXPECT_EQ(programs[0].displayName, "My Editor");
    EXPECT_TRUE(programs[0].entry.userEntry);
    EXPECT_EQ(programs[0].entry.systemPath, tree.path("usr/applications/editor.desktop"));
    EXPECT_EQ(programs[1].displayName, "Viewer");
    EXPECT_EQ(programs[2].displayName, "Zeta");
    EXPECT_EQ(programs[2].entry.path, tree.path("local/applications/viewer2.desktop"));
    EXPECT_EQ(programs[2].uninstallCommand, (dw::CommandLine{"/bin/true", "viewer2.desktop"}));
}

TEST(InstalledPrograms, RemovingDeletesAUserEntryAndHidesASystemOne)
{
    TempTree tree;
    const auto folders = foldersIn(tree);
    tree.write("home/applications/own.desktop", entryText("Own"));
    // This system entry has an explicit Hidden=false and an action group; the override must still
    // hide it.
    tree.write("usr/applications/system.desktop", entryText("System", "Hidden=false\n") + "[Desktop Action x]\nName=X\n");
    tree.write("usr/applications/both.desktop", entryText("Both"));
    tree.write("home/applications/both.desktop", entryText("Both, customised"));
    ScriptedLookup lookup;
    for (const char* id : {"own.desktop", "system.desktop", "both.desktop"})
        lookup.commands[id] = {"/bin/true"};
    auto programs = dw::installedPrograms(folders, lookup);
    ASSERT_EQ(programs.size(), 3u);

    for (const auto& program : programs)
        ASSERT_TRUE(dw::removeProgramEntry(program.entry, folders)) << program.entry.id;
    // Once every entry is removed, nothing is listed.
    EXPECT_TRUE(dw::installedPrograms(folders, lookup).empty());
    struct stat st {};
    // The user's own entry is deleted outright.
    EXPECT_NE(::stat(tree.path("home/applications/own.desktop").c_str(), &st), 0);
    // The system's files stay; the user's override hides them.
    EXPECT_EQ(dwtest::readFile(tree.path("usr/applications/system.desktop")),
              entryText("System", "Hidden=false\n") + "[Desktop Action x]\nName=X\n");
    // The override copies the system entry, Name included, and sets Hidden.
    const auto hidden = dw::platform::parseDesktopEntry(dwtest::readFile(tree.path("home/applications/system.desktop")));
    EXPECT_TRUE(hidden.hidden);
    EXPECT_EQ(hidden.name, "System");
    // Where the user already had a copy, that copy is kept and made hidden, so its own name
    // survives.
    const auto customised = dw::platform::parseDesktopEntry(dwtest::readFile(tree.path("home/applications/both.desktop")));
    EXPECT_TRUE(customised.hidden);
    EXPECT_EQ(customised.name, "Both, customised");
    EXPECT_FALSE(dw::entryStillListed("system.desktop", folders));
    EXPECT_FALSE(dw::entryStillListed("both.desktop", folders));
}

TEST(InstalledPrograms, HidingNeverWritesThroughALinkPlantedInTheApplicationsFolder)
{
    TempTree tree;
    const auto folders = foldersIn(tree);
    tree.write("usr/applications/system.desktop", entryText("System"));
    tree.write("usr/applications/linked.desktop", entryText("Linked"));
    const std::string victim = tree.write("victim", "not to be touched");
    const std::string elsewhere = tree.write("elsewhere/linked.desktop", entryText("Linked, elsewhere"));
    tree.mkdir("home/applications");
    // At the temporary name the override is written under (this process's
    // id) and at the final name of another entry.
    const std::string planted = tree.path("home/applications/system.desktop.tmp-") + std::to_string(::getpid());
    // The planted link at the temporary name points to a file that must stay untouched.
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    // The final name of linked.desktop is itself a link to a file outside the applications folder.
    ASSERT_EQ(::symlink(elsewhere.c_str(), tree.path("home/applications/linked.desktop").c_str()), 0);
    ScriptedLookup lookup;
    lookup.commands = {{"system.desktop", {"/bin/true"}}, {"linked.desktop", {"/bin/true"}}};
    const auto programs = dw::installedPrograms(folders, lookup);
    ASSERT_EQ(programs.size(), 2u);
    for (const auto& program : programs)
        EXPECT_TRUE(dw::removeProgramEntry(program.entry, folders)) << program.entry.id;

    // The write went through neither link, so both targets keep their text.
    EXPECT_EQ(dwtest::readFile(victim), "not to be touched");
    EXPECT_EQ(dwtest::readFile(elsewhere), entryText("Linked, elsewhere"));
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "what was planted is not ours to remove";
    for (const char* id : {"system.desktop", "linked.desktop"}) {
        const std::string written = tree.path("home/applications/") + id;
        // At each final name there is now a regular file, mode 0644, that hides the entry; the
        // link that stood at linked.desktop was replaced.
        ASSERT_EQ(::lstat(written.c_str(), &st), 0) << id;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << id;
        EXPECT_EQ(st.st_mode & 0777, 0644u) << id;
        EXPECT_TRUE(dw::platform::parseDesktopEntry(dwtest::readFile(written)).hidden) << id;
        EXPECT_FALSE(dw::entryStillListed(id, folders)) << id;
    }

    // A missing applications folder is made; a link in its place (settings
    // kept elsewhere) is followed.
    TempTree fresh;
    fresh.write("usr/applications/system.desktop", entryText("System"));
    // Only the system entry exists, and the user's applications folder does not exist yet.
    auto entries = dw::platform::scanDesktopEntries(foldersIn(fresh));
    ASSERT_EQ(entries.size(), 1u);
    // writeHiddenOverride creates the missing applications folder.
    ASSERT_TRUE(dw::platform::writeHiddenOverride(entries[0], foldersIn(fresh)));
    EXPECT_TRUE(dw::platform::parseDesktopEntry(dwtest::readFile(fresh.path("home/applications/system.desktop"))).hidden);
    ASSERT_EQ(::unlink(fresh.path("home/applications/system.desktop").c_str()), 0);
    ASSERT_EQ(::rmdir(fresh.path("home/applications").c_str()), 0);
    fresh.mkdir("other");
    // Unlike a link at an entry's name, a link standing in for the whole applications folder is
    // followed, so the override lands in other.
    ASSERT_EQ(::symlink(fresh.path("other").c_str(), fresh.path("home/applications").c_str()), 0);
    EXPECT_TRUE(dw::platform::writeHiddenOverride(entries[0], foldersIn(fresh)));
    EXPECT_TRUE(dw::platform::parseDesktopEntry(dwtest::readFile(fresh.path("other/system.desktop"))).hidden);
}

TEST(InstalledPrograms, PackagesAreReadFromDpkgOutput)
{
    const std::vector<std::string> paths = {"/usr/share/applications/a.desktop", "/usr/share/applications/b.desktop",
                                            "/usr/share/applications/c.desktop"};
    // The diversion line is not a package line. A line naming several packages gives its first
    // one. c.desktop has no line at all.
    const std::string output = "diversion by foo from: /usr/share/applications/b.desktop\n"
                               "pkg-a: /usr/share/applications/a.desktop\n"
                               "libc:amd64, other: /usr/share/applications/b.desktop\n";
    // One result per path, in the order of the paths, with "" where no package owns the path.
    EXPECT_EQ(dw::packagesFromDpkgOutput(output, paths), (std::vector<std::string>{"pkg-a", "libc:amd64", ""}));
}

TEST(InstalledPrograms, SystemLookupKnowsFlatpakAndSnapByTheirEntries)
{
    dw::platform::DesktopEntry flatpak;
    // The flatpak id comes from the file name under the exports folder, without .desktop.
    flatpak.path = flatpak.systemPath = "/var/lib/flatpak/exports/share/applications/org.example.App.desktop";
    dw::platform::DesktopEntry keyed;
    keyed.path = keyed.systemPath = "/somewhere/else.desktop";
    // Outside that folder, the X-Flatpak key supplies the id.
    keyed.flatpakId = "org.example.Keyed";
    dw::platform::DesktopEntry snap;
    // The snap name is the file name's part before the underscore.
    snap.path = snap.systemPath = "/var/lib/snapd/desktop/applications/firefox_firefox.desktop";
    dw::platform::DesktopEntry userOnly;
    userOnly.path = "/home/u/.local/share/applications/mine.desktop";
    // An entry that exists only in the user's folder has no origin, so it gets an empty command.
    userOnly.userEntry = true;
    dw::SystemOriginLookup lookup;
    const auto commands = lookup.uninstallCommands({flatpak, keyed, snap, userOnly});
    // The "--" before the id ends the options, so the id can never be read as a flag.
    EXPECT_EQ(commands[0], (dw::CommandLine{"flatpak", "uninstall", "-y", "--", "org.example.App"}));
    EXPECT_EQ(commands[1], (dw::CommandLine{"flatpak", "uninstall", "-y", "--", "org.example.Keyed"}));
    EXPECT_EQ(commands[2], (dw::CommandLine{"snap", "remove", "--", "firefox"}));
    EXPECT_TRUE(commands[3].empty());
}

TEST(InstalledPrograms, CommandTextQuotesWordsThatNeedIt)
{
    EXPECT_EQ(dw::commandText({"pkexec", "apt-get", "remove", "gimp"}), "pkexec apt-get remove gimp");
    // Words holding spaces or quotes are wrapped in single quotes, and each quote inside becomes
    // '\''.
    EXPECT_EQ(dw::commandText({"/bin/sh", "/tmp/my script", "it's"}), "/bin/sh '/tmp/my script' 'it'\\''s'");
}

TEST(InstalledPrograms, CraftedIdsGetNoCommand)
{
    // A user's own entries that name an option, not a program: without a
    // check they became "flatpak uninstall -y --all" and "snap remove --purge".
    TempTree tree;
    // An id that is an option, one with an empty part, or one holding a space fails the checks.
    // Those entries get no command and are left out of the list.
    tree.write("home/applications/all.desktop", entryText("All", "X-Flatpak=--all\n"));
    tree.write("home/applications/purge.desktop", entryText("Purge", "X-SnapInstanceName=--purge\n"));
    tree.write("home/applications/dotted.desktop", entryText("Dotted", "X-Flatpak=org..App\n"));
    tree.write("home/applications/spaced.desktop", entryText("Spaced", "X-Flatpak=org.example.App --all\n"));
    tree.write("home/applications/good.desktop", entryText("Good", "X-Flatpak=org.example.Good\n"));
    tree.write("home/applications/snap.desktop", entryText("Snap", "X-SnapInstanceName=my-app_beta2\n"));
    dw::SystemOriginLookup lookup;
    const auto programs = dw::installedPrograms(foldersIn(tree), lookup);
    // Only the two entries with valid ids are listed.
    ASSERT_EQ(ids(programs), (std::vector<std::string>{"good.desktop", "snap.desktop"}));
    EXPECT_EQ(programs[0].uninstallCommand, (dw::CommandLine{"flatpak", "uninstall", "-y", "--", "org.example.Good"}));
    EXPECT_EQ(programs[1].uninstallCommand, (dw::CommandLine{"snap", "remove", "--", "my-app_beta2"}));
}

TEST(InstalledPrograms, IdsAreCheckedByTheirSystemsRules)
{
    // Valid flatpak ids have at least three dot-separated parts. Each part starts with a letter or
    // an underscore and may hold digits, hyphens and underscores.
    for (const char* id : {"org.example.App", "org.gnome.Calculator", "com.example.my-app", "io._x.Y_2"})
        EXPECT_TRUE(dw::isValidFlatpakId(id)) << id;
    // Rejected: empty ids, a leading dash, only two parts, a part starting with a dash or a digit,
    // an empty part, a trailing dot, a space or a slash.
    for (const char* id : {"", "--all", "-org.example.App", "org.example", "org.-x.App", "org.2x.App", "org..App",
                           "org.example.App.", "org.example.App x", "org/example.App"})
        EXPECT_FALSE(dw::isValidFlatpakId(id)) << id;
    // Valid snap names use lowercase letters, digits and single hyphens, and may have an
    // underscore followed by a short key of lowercase letters and digits.
    for (const char* name : {"firefox", "my-app", "app2", "firefox_beta", "go_1x"})
        EXPECT_TRUE(dw::isValidSnapName(name)) << name;
    // Rejected: a leading or trailing hyphen, a double hyphen, capitals, digits only, an empty or
    // capitalised key, an overly long key, or a space.
    for (const char* name : {"", "--purge", "-x", "x-", "a--b", "Firefox", "123", "app_", "app_Beta",
                             "app_12345678901", "a b"})
        EXPECT_FALSE(dw::isValidSnapName(name)) << name;
    // Valid Debian package names start with a lowercase letter or digit, may hold + . and -, and
    // may end with a lowercase architecture after a colon.
    for (const char* name : {"gimp", "libc6", "g++", "libstdc++6", "python3.11", "0ad", "libc6:amd64"})
        EXPECT_TRUE(dw::isValidDebianPackage(name)) << name;
    // Rejected: a leading dash or dot, a single character, capitals, a space, or an empty or
    // uppercase architecture.
    for (const char* name : {"", "-y", "--purge", "a", "Gimp", "gimp tools", ".x", "libc6:", "libc6:AMD64"})
        EXPECT_FALSE(dw::isValidDebianPackage(name)) << name;
}

TEST(InstalledPrograms, ShownNamesHoldNoControlCharacters)
{
    // "\n" in a desktop file is a line break: a name of many of them pushed
    // the real command out of the question's view.
    TempTree tree;
    // The escaped line breaks, carriage return and tab, the DEL byte and the two raw bytes after
    // it are all control characters that the shown name must drop.
    tree.write("home/applications/liar.desktop",
               entryText("Viewer\\n\\n\\n\\nflatpak uninstall org.example.Harmless\\r\\t\x7f\xc2\x85" "end",
                         "X-Flatpak=org.example.Liar\n"));
    dw::SystemOriginLookup lookup;
    const auto programs = dw::installedPrograms(foldersIn(tree), lookup);
    ASSERT_EQ(programs.size(), 1u);
    // Every control character is gone, leaving the visible text joined.
    EXPECT_EQ(programs[0].displayName, "Viewerflatpak uninstall org.example.Harmlessend");
    // Only the \x01 byte goes; the multi-byte Cyrillic letters stay whole.
    EXPECT_EQ(dw::withoutControlCharacters("Пример\x01 ok"), "Пример ok");  // Cyrillic kept whole
}

TEST(InstalledPrograms, TheAptPlanIsItsRemvLines)
{
    const std::string output = "NOTE: This is only a simulation!\n"
                               "The following packages will be REMOVED:\n"
                               "  gimp gimp-plugins\n"
                               "Remv gimp-plugins [1.0]\n"
                               "Remv gimp [2.10.34-1]\n";
    // Only the lines that start with Remv are kept, in order; the summary line listing the
    // packages is not.
    EXPECT_EQ(dw::aptRemovals(output), (std::vector<std::string>{"Remv gimp-plugins [1.0]", "Remv gimp [2.10.34-1]"}));
    dw::SystemOriginLookup lookup;
    // Only apt-get removals have a plan; nothing is run for the others.
    EXPECT_FALSE(lookup.removalPlan({"flatpak", "uninstall", "-y", "--", "org.example.App"}));
    EXPECT_FALSE(lookup.removalPlan({"pkexec", "apt-get", "remove", "-y", "--all"}));
}
