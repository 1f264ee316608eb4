/*
 * Checks how SearchSettings loads from and saves to an INI file through QSettingsStore: the
 * defaults on a fresh file, the first-run defaults placed ahead of stored list entries, where a
 * numbered list stops, which stale keys a save removes, a full round trip, the theme-colour marker
 * and how stored numbers out of range come back. Tests that need stored data write it through a
 * scratch store and flush it first. Every read then goes through loaded(), which opens a new store
 * over the same file, so the settings under test never share a store with the writer.
 */
#include "engine/settings/search_settings.h"
#include "engine/texts.h"
#include "platform/qsettings_store.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dw::SearchSettings;
using dw::platform::QSettingsStore;
using Strings = std::vector<std::string>;

namespace {

class SearchSettingsTest : public ::testing::Test {
protected:
    // Each call opens a separate store over the test's one INI file.
    QSettingsStore store() { return QSettingsStore::fromIniFile(file); }

    // Returns by value, so each call reflects the file as it stands now, with nothing carried over
    // from an earlier load.
    SearchSettings loaded()
    {
        auto s = store();
        SearchSettings settings;
        settings.load(s);
        return settings;
    }

    dwtest::TempTree tree;
    // Only a path inside the temporary tree; nothing writes it before a test does, so every test
    // starts without this file.
    std::string file = tree.path("diskwright.ini");
};

TEST_F(SearchSettingsTest, FreshStoreGivesDefaultsAndFirstRunAdditions)
{
    SearchSettings s = loaded();

    EXPECT_EQ(s.fundDuplicatesMode, 1);
    EXPECT_EQ(s.readAgainWholeKb, 1024);
    // With no FirstTime key, load adds /usr/ and /etc/ to the duplicate exclusions and two masks
    // to the mask list.
    EXPECT_EQ(s.duplicatesExcludeDirs, (Strings{"/usr/", "/etc/"}));
    EXPECT_TRUE(s.findFiles);
    EXPECT_TRUE(s.bySize);
    EXPECT_EQ(s.lessThen, 1);
    EXPECT_EQ(s.size, 1u);
    EXPECT_EQ(s.masks, (Strings{dw::text::CppIntermediateMask, dw::text::TempFilesMask}));
    // patterns are worked out from the masks on load; the expected lists here and in the
    // round-trip test are in byte order, not mask order.
    EXPECT_EQ(s.patterns,
              (Strings{"*.bak", "*.chk", "*.lic", "*.ncb", "*.obj", "*.old", "*.pch", "*.tmp", "~*.*"}));
    EXPECT_TRUE(s.maskExcludeDirs.empty());
    EXPECT_FALSE(s.byDays);
    EXPECT_EQ(s.days, 0);
    EXPECT_EQ(s.months, 1);
    EXPECT_TRUE(s.oldExcludeDirs.empty());

    // The background and the plain texts follow the theme.
    EXPECT_EQ(s.view.bkColor, dw::kThemeColour);
    EXPECT_EQ(s.view.defaultColor, dw::kThemeColour);
    EXPECT_EQ(s.view.archiveColor, dw::kThemeColour);
    EXPECT_EQ(s.view.hiddenColor, dw::kThemeColour);
    EXPECT_EQ(s.view.sysColor, 0x0000FFu);
    EXPECT_EQ(s.view.compressedColor, 0xFF0000u);
    EXPECT_EQ(s.view.readOnlyColor, 0x0000FFu);
    EXPECT_EQ(s.view.duplicatesColor, 0x8E8E8Eu);
    EXPECT_TRUE(s.view.autoArrange);

    EXPECT_TRUE(s.useSystemDiskOperations);
    EXPECT_TRUE(s.removeToRecycleBin);
    EXPECT_EQ(s.priority, 1);
    EXPECT_EQ(s.securityLevel, 1);
    EXPECT_FALSE(s.searchHidden) << "names beginning with a dot are left out until asked for";
}

TEST_F(SearchSettingsTest, FirstRunAdditionsGoAheadOfStoredEntriesUntilTheFirstSave)
{
    {
        auto s = store();
        s.writeString("FindDuplicates", "ExcludeDir0", "/home/u/keep/");
        s.writeString("FindMask", "Mask0", "Logs\t*.log");
        ASSERT_TRUE(s.flush());
    }
    // Two loads with no save in between give the same lists, so the defaults are not added a
    // second time.
    for (int start = 0; start < 2; ++start) {
        SearchSettings s = loaded();
        // The defaults come first and the stored entry follows them.
        EXPECT_EQ(s.duplicatesExcludeDirs, (Strings{"/usr/", "/etc/", "/home/u/keep/"}));
        EXPECT_EQ(s.masks, (Strings{dw::text::CppIntermediateMask, dw::text::TempFilesMask, "Logs\t*.log"}));
    }

    // The user removes every default and saves: they never come back.
    SearchSettings s = loaded();
    s.duplicatesExcludeDirs.clear();
    s.masks = {"Logs\t*.log"};
    auto st = store();
    // Saving writes FirstTime as 0, which turns the first-run additions off for every later load,
    // even though both lists were emptied.
    s.save(st);
    EXPECT_EQ(st.readInt("General", "FirstTime", 1), 0);

    SearchSettings again = loaded();
    EXPECT_TRUE(again.duplicatesExcludeDirs.empty());
    EXPECT_EQ(again.masks, (Strings{"Logs\t*.log"}));
    // The tab splits a mask into its name and its patterns, so "Logs\t*.log" gives the single
    // pattern "*.log".
    EXPECT_EQ(again.patterns, (Strings{"*.log"}));
}

TEST_F(SearchSettingsTest, ListsEndAtAHoleOrAtEmptyAndSaveDropsStaleIndices)
{
    {
        auto s = store();
        // FirstTime 0 keeps the first-run additions out, so the lists hold only what is written
        // here.
        s.writeInt("General", "FirstTime", 0);
        s.writeString("FindOld", "ExcludeDir0", "/a/");
        s.writeString("FindOld", "ExcludeDir1", "/b/");
        // ExcludeDir2 is missing, so reading FindOld stops after ExcludeDir1 and /d/ is never
        // loaded.
        s.writeString("FindOld", "ExcludeDir3", "/d/");
        s.writeString("FindMask", "ExcludeDir0", "/m/");
        // The exact text EMPTY ends FindMask's list at index 1, so /n/ is dropped as well.
        s.writeString("FindMask", "ExcludeDir1", "EMPTY");
        s.writeString("FindMask", "ExcludeDir2", "/n/");
        s.writeString("FindDuplicates", "ExcludeDir0", "empty");
        s.writeString("FindDuplicates", "ExcludeDir1", "");
        ASSERT_TRUE(s.flush());
    }
    SearchSettings s = loaded();
    EXPECT_EQ(s.oldExcludeDirs, (Strings{"/a/", "/b/"}));
    EXPECT_EQ(s.maskExcludeDirs, (Strings{"/m/"}));
    // Only the exact text ends a list; an empty value is an entry.
    EXPECT_EQ(s.duplicatesExcludeDirs, (Strings{"empty", ""}));

    {
        auto st = store();
        // The save writes only the loaded entries, and the checks below show that ExcludeDir3 of
        // FindOld and ExcludeDir2 of FindMask do not survive beyond the new list's end.
        s.save(st);
    }
    auto st = store();
    EXPECT_EQ(st.readString("FindOld", "ExcludeDir1", "EMPTY"), "/b/");
    EXPECT_EQ(st.readString("FindOld", "ExcludeDir3", "EMPTY"), "EMPTY");
    EXPECT_EQ(st.readString("FindMask", "ExcludeDir2", "EMPTY"), "EMPTY");
}

TEST_F(SearchSettingsTest, SaveClearsEverySectionButView)
{
    {
        auto s = store();
        // Each section gets a key that save never writes, so the check below shows which sections
        // save empties first.
        for (const char* section : {"FindDuplicates", "FindEmpty", "FindMask", "FindOld", "Global", "View"})
            s.writeInt(section, "Stale", 7);
        ASSERT_TRUE(s.flush());
    }
    SearchSettings s = loaded();
    {
        auto st = store();
        s.save(st);
    }
    auto st = store();
    for (const char* section : {"FindDuplicates", "FindEmpty", "FindMask", "FindOld", "Global"})
        EXPECT_EQ(st.readInt(section, "Stale", -1), -1) << section;
    // View alone keeps a key that save did not write.
    EXPECT_EQ(st.readInt("View", "Stale", -1), 7);
}

TEST_F(SearchSettingsTest, EveryFieldRoundTripsThroughTheFile)
{
    SearchSettings s = loaded();
    s.fundDuplicatesMode = 2;
    // Commas, tabs, quotes, semicolons, equals signs and Cyrillic letters all have to pass through
    // the INI text unchanged.
    s.duplicatesExcludeDirs = {"/home/u/Smith, John/", "/srv/\tdata/"};
    s.keepInDirs = {"/home/u/Фото/оригиналы/", "/srv/ref/"};
    s.findFiles = s.bySize = false;
    s.findEmptyFolders = true;
    s.findDuplicateFolders = true;
    s.readAgainWholeKb = 0;
    s.lessThen = 0;
    // 3000000000 is above the largest 32-bit signed int, so it reloads intact only if size is
    // stored without a sign.
    s.size = 3000000000u;
    // In the first mask a quoted "a;b" stays one pattern; in the second, the spaces around the
    // name and pattern are trimmed, so only "*.x" is left.
    s.masks = {"Кэш, временное\t*.кэш;\"a;b\"", " spaced \t *.x "};
    s.maskExcludeDirs = {"/home/u/Документы/", "/say \"hi\"/"};
    s.byDays = true;
    s.days = 31;
    s.months = 0;
    s.oldExcludeDirs = {"/tmp/a=b;c/"};
    s.view = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718, false};
    s.useSystemDiskOperations = s.removeToRecycleBin = false;
    s.priority = 0;
    s.securityLevel = 0;
    s.searchHidden = true;
    auto first = store();
    s.save(first);
    const std::string saved = dwtest::readFile(file);

    // Every field differs from its default, so a field that failed to load
    // would be saved differently the second time. The copy is read from disk,
    // not from QSettings' in-process cache.
    auto second = QSettingsStore::fromIniFile(tree.write("copy.ini", saved));
    SearchSettings r;
    r.load(second);
    EXPECT_EQ(r.masks, s.masks);
    EXPECT_EQ(r.patterns, (Strings{"*.x", "*.кэш", "a;b"}));
    EXPECT_EQ(r.size, 3000000000u);
    EXPECT_EQ(r.keepInDirs, s.keepInDirs);
    EXPECT_TRUE(r.findEmptyFolders);
    EXPECT_TRUE(r.findDuplicateFolders);
    EXPECT_EQ(r.readAgainWholeKb, 0);
    EXPECT_TRUE(r.searchHidden);
    // Saving the reloaded copy must give the same file text byte for byte.
    r.save(second);
    EXPECT_EQ(dwtest::readFile(tree.path("copy.ini")), saved);
}

TEST_F(SearchSettingsTest, AThemeColourIsStoredAsAMarkerNotAsTodaysColour)
{
    SearchSettings s = loaded();
    s.view.defaultColor = 0x000000;  // black chosen on purpose stays black
    s.view.bkColor = dw::kThemeColour;
    auto file = store();
    s.save(file);
    // The theme colour is written as -1 and black as 0, so the two cannot be mixed up; the
    // fallback 7 would show that a key had not been written.
    EXPECT_EQ(file.readInt("View", "BkColor", 7), -1);
    EXPECT_EQ(file.readInt("View", "DefaultColor", 7), 0);
    SearchSettings r = loaded();
    EXPECT_EQ(r.view.bkColor, dw::kThemeColour);
    EXPECT_EQ(r.view.defaultColor, 0x000000u);
    // hiddenColor was never changed from the theme default and reloads as the theme colour too.
    EXPECT_EQ(r.view.hiddenColor, dw::kThemeColour);
    EXPECT_EQ(r.view.sysColor, 0x0000FFu);
}

TEST_F(SearchSettingsTest, OutOfRangeValuesAreBroughtIntoRange)
{
    {
        auto s = store();
        s.writeInt("FindDuplicates", "FundDuplicatesMode", 5);
        s.writeInt("FindEmpty", "LessThen", 7);
        s.writeInt("FindOld", "Days", -4);
        s.writeInt("FindOld", "Months", 40);
        // The high byte of 0xFF123456 is dropped on load, which leaves 0x123456.
        s.writeInt("View", "BkColor", static_cast<int>(0xFF123456u));
        s.writeInt("Global", "Priority", 9);
        s.writeInt("FindDuplicates", "ReadAgainWholeKb", -3);
        s.writeInt("Global", "SecurityLevel", -1);
        ASSERT_TRUE(s.flush());
    }
    SearchSettings s = loaded();
    EXPECT_EQ(s.fundDuplicatesMode, 5);  // kept: the finder treats it as its own case
    // Each changed value comes back as shown: LessThen 7 as 1, Priority 9 as 2, SecurityLevel -1
    // as 1 and ReadAgainWholeKb -3 as 0.
    EXPECT_EQ(s.lessThen, 1);
    EXPECT_EQ(s.days, -4);    // the age limits are the user's, kept as stored
    EXPECT_EQ(s.months, 40);
    EXPECT_EQ(s.view.bkColor, 0x123456u);
    EXPECT_EQ(s.priority, 2);
    EXPECT_EQ(s.securityLevel, 1);
    EXPECT_EQ(s.readAgainWholeKb, 0);
}

}  // namespace
