/*
 * Exercises the session file that saves and restores the four result lists, in the order
 * duplicates, by size, by mask and old. Each list is a 4-byte little-endian count followed by
 * records. A record holds a length-prefixed path, a 32-bit size, an attribute byte and a 32-bit
 * colour, and the helpers below build records by hand to compare output or to feed damaged input.
 * Recorder stands in for the progress window: it logs titles, phases and the list pages shown, and
 * can request cancellation when a chosen page appears. The tests cover exact layout, string length
 * forms, round trips, damage, cancellation, failed opens and creates, and how loaded rows are
 * refreshed from the files.
 */
#include "engine/results/marking.h"
#include "engine/results/session_file.h"
#include "platform/file_status.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using dw::ResultKind;
using dw::ResultSet;
using dw::SessionStatus;
using Paths = std::vector<std::string>;
// The archive attribute on its own, the attributes byte used for the plain files the tests make.
constexpr std::uint8_t kArchive = dw::attr::Archive;
// kGrey is the group stripe colour used in the duplicates tests, and kWhite is the value a row
// with the theme's background is written as.
constexpr dw::Colour kGrey = 0x8E8E8E, kWhite = 0xFFFFFF;

// Little-endian, low byte first: u16(300) gives 0x2C and then 0x01.
std::string u16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Two u16 halves with the low half first, so u32(3) is 03 00 00 00.
std::string u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)) + u16(static_cast<std::uint16_t>(v >> 16)); }
std::string byte(unsigned v) { return std::string(1, static_cast<char>(v)); }
// Writes a one-byte length, then the text. This matches the file's short form only for texts of at
// most 254 bytes, because byte() keeps just the low 8 bits and a length of 255 already takes the
// 0xFF form.
std::string counted(const std::string& text) { return byte(static_cast<unsigned>(text.size())) + text; }
// Lays out one record as the file holds it: the counted path, the size, the attribute byte and the
// colour, 1 + path + 4 + 1 + 4 bytes in all.
std::string record(const std::string& path, std::uint32_t size, std::uint8_t attributes, dw::Colour colour)
{
    return counted(path) + u32(size) + byte(attributes) + u32(colour);
}

// Returns the rows' paths in list order, the form most tests compare.
Paths paths(const dw::ResultList& list)
{
    Paths result;
    for (const auto& row : list.rows())
        result.push_back(row.path);
    return result;
}

// Sorted so that the comparison does not depend on the order in which the directory returns its
// entries.
Paths entries(const std::string& folder)
{
    Paths names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records what a job reports; cancels when the page of `cancelOn` is shown.
class Recorder : public dw::Progress {
public:
    // Every title and phase is kept in order, so a test can check the whole sequence a job
    // reported.
    void setTitle(const std::string& text) override { titles.push_back(text); }
    void setPhase(const std::string& text) override { phases.push_back(text); }
    void show() override { ++shows; }
    void hide() override { ++hides; }
    // Returns the callback a job calls when it reaches a list's page; the tests show it is called
    // only for lists that hold records. When the kind matches cancelOn, it requests cancellation,
    // which the job then reports as Cancelled.
    dw::SessionListShown pages()
    {
        return [this](ResultKind kind) {
            shown.push_back(kind);
            if (cancelOn == kind)
                requestCancel();
        };
    }
    Paths titles, phases;
    std::vector<ResultKind> shown;
    // Left empty, no page cancels.
    std::optional<ResultKind> cancelOn;
    int shows = 0, hides = 0;
};

class SessionTest : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& content = "data") { return tree.write(name, content); }
    // Both wrappers pass the recording pages callback, so each test can see which pages were shown
    // and cancel on one.
    SessionStatus save(const ResultSet& from, const std::string& path)
    {
        return dw::saveSession(path, from, progress, progress.pages());
    }
    SessionStatus load(ResultSet& into, const std::string& path)
    {
        return dw::loadSession(path, into, progress, progress.pages());
    }
    SessionStatus loadBytes(ResultSet& into, const std::string& bytes)
    {
        // Truncating matters because loadBytes can run more than once in a test, and a shorter
        // session must not keep the tail of a longer one.
        std::ofstream(tree.path("made.dwx"), std::ios::binary | std::ios::trunc) << bytes;
        return load(into, tree.path("made.dwx"));
    }

    dwtest::TempTree tree;
    Recorder progress;
    ResultSet results;
};

TEST_F(SessionTest, EmptyListsMakeSixteenZeroBytes)
{
    // With all four lists empty, the file is four zero counts: 4 × 4 = 16 bytes.
    ASSERT_EQ(save(results, tree.path("empty.dwx")), SessionStatus::Ok);
    EXPECT_EQ(dwtest::readFile(tree.path("empty.dwx")), std::string(16, '\0'));
    EXPECT_EQ(progress.titles, Paths{"Сохранение результатов..."});
    // A phase is reported for every list, empty or not, in the file's list order.
    EXPECT_EQ(progress.phases, (Paths{"Список одинаковых файлов", "Список файлов найденых по размеру",
                                      "Список файлов найденых по маске", "Список файлов найденых по дате"}));
    // No page is shown, because no list holds a record.
    EXPECT_TRUE(progress.shown.empty());
    EXPECT_EQ(progress.shows + progress.hides, 2);
}

TEST_F(SessionTest, RecordsAreLaidOutByteForByteAndVanishedFilesLeftOut)
{
    std::string hello = file("s/hello.txt", "hello"), gone = file("s/gone");
    std::string dup1 = file("d/one", "same"), dup2 = file("d/two", "same");
    results.list(ResultKind::BySize).addRow(hello, kArchive, 5, 0, 0);
    results.list(ResultKind::BySize).addRow(gone, kArchive, 4, 0, 0);
    results.list(ResultKind::Duplicates).addRow(dup1, kArchive, 4, kGrey, 0, 1);
    results.list(ResultKind::Duplicates).addRow(dup2, kArchive, 4, kGrey, 0, 1);
    // gone is deleted after it became a row, so the save skips it and the by-size count is 1
    // rather than 2.
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    ASSERT_EQ(save(results, tree.path("layout.dwx")), SessionStatus::Ok);

    // Attributes are written as the file has them at save time, so the expected bytes read them
    // the same way.
    auto attributes = [](const std::string& path) { return dw::platform::statPath(path)->attributes; };
    // The duplicates block comes first. The by-size block follows, with hello's background of 0
    // written as white. Zero counts for by mask and old close the file.
    std::string expected = u32(2) + record(dup1, 4, attributes(dup1), kGrey) +
                           record(dup2, 4, attributes(dup2), kGrey) + u32(1) +
                           record(hello, 5, attributes(hello), kWhite) + u32(0) + u32(0);
    EXPECT_EQ(dwtest::readFile(tree.path("layout.dwx")), expected);
    EXPECT_EQ(record("/tmp/a.b", 0, 0, 0).size(), 18u);  // an 8-byte path makes an 18-byte record
    EXPECT_EQ(progress.shown, (std::vector<ResultKind>{ResultKind::Duplicates, ResultKind::BySize}));
}

TEST_F(SessionTest, LengthsTakeTheShortestFormAndEveryFormReadsBack)
{
    // The path is padded to exactly 300 bytes, too long for the one-byte length form.
    std::string path = tree.path(std::string(120, 'a') + "/" + std::string(120, 'b') + "/");
    path += std::string(300 - path.size(), 'c');
    file(path.substr(tree.root().size()), "x");
    results.list(ResultKind::Old).addRow(path, kArchive, 1, 0, 0);
    ASSERT_EQ(save(results, tree.path("long.dwx")), SessionStatus::Ok);
    // Offset 12 skips the three empty counts before the old list. After its count of 1 come 0xFF
    // and the length 300 as a u16.
    EXPECT_EQ(dwtest::readFile(tree.path("long.dwx")).substr(12, 7), u32(1) + "\xFF\x2C\x01");

    std::FILE* out = std::fopen(tree.path("strings.bin").c_str(), "wb");
    // The writer is used on its own here to check the length forms at their edges.
    dw::SessionWriter writer(out);
    for (std::size_t length : {254, 255, 65533, 65534})
        writer.putString(std::string(length, 'x'));
    std::fclose(out);
    std::string bytes = dwtest::readFile(tree.path("strings.bin"));
    // 254 fits the one-byte form, so the first string takes 255 bytes and the second starts at
    // offset 255.
    EXPECT_EQ(bytes.substr(0, 1), byte(254));
    // 255 needs 0xFF plus a u16, so the string takes 3 + 255 = 258 bytes and the next one starts
    // at 513.
    EXPECT_EQ(bytes.substr(255, 3), "\xFF" + u16(255));
    // 65533 is still written in the u16 form; its 3 + 65533 = 65536 bytes put the last string at
    // 66049.
    EXPECT_EQ(bytes.substr(513, 3), "\xFF" + u16(65533));
    // 65534 already takes the longest form: three 0xFF bytes followed by a u32 length.
    EXPECT_EQ(bytes.substr(66049, 7), "\xFF\xFF\xFF" + u32(65534));

    // Longer forms than needed are read as well.
    std::string a = file("f/a"), b = file("f/b");
    std::string tail = u32(4) + byte(kArchive) + u32(kGrey);
    ResultSet loaded;
    // a is given the 3-byte length form and b the 7-byte one, although both fit in a single byte.
    // Both must load, followed by empty counts for the other three lists.
    ASSERT_EQ(loadBytes(loaded, u32(2) + "\xFF" + u16(static_cast<std::uint16_t>(a.size())) + a + tail +
                                    "\xFF\xFF\xFF" + u32(static_cast<std::uint32_t>(b.size())) + b + tail +
                                    u32(0) + u32(0) + u32(0)),
              SessionStatus::Ok);
    EXPECT_EQ(paths(loaded.list(ResultKind::Duplicates)), (Paths{a, b}));
}

TEST_F(SessionTest, RoundTripKeepsStripingAndMarksChangedSizes)
{
    auto& dups = results.list(ResultKind::Duplicates);
    Paths group = {file("g/a1", "AAAA"), file("g/a2", "AAAA"), file("g/b1", "BB"), file("g/b2", "BB")};
    // Rows 0 and 1 form group 1 on grey. Rows 2 and 3 form group 2 with background 0, which stands
    // for the theme's background.
    for (std::size_t i = 0; i < group.size(); ++i)
        dups.addRow(group[i], kArchive, 4, i < 2 ? kGrey : 0, 0, i < 2 ? 1 : 2);
    std::string grows = file("s/grows", "12"), goes = file("s/goes", "123");
    results.list(ResultKind::BySize).addRow(grows, kArchive, 2, 0, 0);
    results.list(ResultKind::BySize).addRow(goes, kArchive, 3, 0, 0);
    results.list(ResultKind::ByMask).addRow(tree.mkdir("m/folder.tmp"), dw::attr::Folder, 0, 0, 0);
    // Beyond 4 GiB the file keeps the low 32 bits; the row takes the real size.
    const std::uint64_t huge = (4ULL << 30) + 7;
    std::string sparse = file("o/sparse");
    // truncate makes a sparse file just over 4 GiB without writing its data.
    ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(huge)), 0);
    results.list(ResultKind::Old).addRow(sparse, kArchive, huge, 0, 0);
    ASSERT_EQ(save(results, tree.path("round.dwx")), SessionStatus::Ok);
    // The record's size field holds 7, the low 32 bits of 4 GiB + 7.
    EXPECT_NE(dwtest::readFile(tree.path("round.dwx")).find(counted(sparse) + u32(7)), std::string::npos);

    // The file is rewritten to 5000 bytes after the save, so that the load finds it changed.
    file("s/grows", std::string(5000, 'g'));
    ASSERT_EQ(::unlink(goes.c_str()), 0);  // gone since: the stored size stays
    ResultSet loaded;
    ASSERT_EQ(load(loaded, tree.path("round.dwx")), SessionStatus::Ok);
    const auto& back = loaded.list(ResultKind::Duplicates);
    ASSERT_EQ(paths(back), group);
    // The theme's background is written as white and follows the theme again once loaded.
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back.row(i).backColour, i < 2 ? kGrey : dw::kThemeColour) << i;
    const auto& sized = loaded.list(ResultKind::BySize);
    ASSERT_EQ(paths(sized), (Paths{grows, goes}));
    // Grown since the save: the row keeps the size the session proved and says so.
    EXPECT_EQ(sized.row(0).size, 2u);
    EXPECT_TRUE(sized.row(0).changed);
    EXPECT_EQ(sized.row(0).textColour, dw::kChangedRowColour);
    EXPECT_EQ(sized.row(1).size, 3u);
    EXPECT_FALSE(sized.row(1).changed);
    EXPECT_EQ(loaded.list(ResultKind::ByMask).row(0).size, 0u);
    // The stored 7 equals the low 32 bits of the file's size, and the loaded row carries the full
    // size.
    EXPECT_EQ(loaded.list(ResultKind::Old).row(0).size, huge);

    // Marking a copy shows that the groups survive the load: keeping the first of each group
    // checks rows 1 and 3.
    dw::ResultList copies = back;
    dw::markCopies(copies, dw::KeepRule::First);
    EXPECT_EQ(copies.checkedCount(), 2u);
    EXPECT_TRUE(copies.row(1).checked && copies.row(3).checked);
}

TEST_F(SessionTest, ACountOfZeroLeavesAListAndStrayPathsAddNoRow)
{
    std::string before = file("z/before"), after = file("z/after");
    results.list(ResultKind::Duplicates).addRow(before, kArchive, 4, kGrey, 0, 1);
    results.list(ResultKind::Duplicates).setChecked(0, true);
    // The file has a zero duplicates count, then three by-size records. The relative path and the
    // path with an embedded NUL add no row; only after does.
    ASSERT_EQ(loadBytes(results, u32(0) + u32(3) + record("relative/path", 4, kArchive, kWhite) +
                                     record(after + std::string(1, '\0') + "tail", 4, kArchive, kWhite) +
                                     record(after, 4, kArchive, kWhite) + u32(0) + u32(0)),
              SessionStatus::Ok);
    const auto& dups = results.list(ResultKind::Duplicates);
    // The duplicates list in memory keeps its row and its check, because a count of zero leaves
    // that list as it was.
    ASSERT_EQ(paths(dups), Paths{before});
    EXPECT_TRUE(dups.row(0).checked);
    EXPECT_EQ(paths(results.list(ResultKind::BySize)), Paths{after});
    // Only the by-size page is shown, since by size is the only list that received records.
    EXPECT_EQ(progress.shown, std::vector<ResultKind>{ResultKind::BySize});
}

TEST_F(SessionTest, DamageIsReportedAndWhatWasReadStays)
{
    std::string one = file("x/one"), two = file("x/two"), old = file("x/old");
    // A whole duplicates block of one record, which comes before the damage in most of the cases.
    const std::string dups = u32(1) + record(one, 4, kArchive, kGrey);
    struct Damage {
        const char* what;
        std::string bytes;
        std::size_t sizeRows;  // of the by-size list afterwards; it had 1
    };
    // In every case the damage lies in the duplicates or the by-size block.
    const std::vector<Damage> damages = {
        {"empty file", "", 1},
        {"count cut short", std::string("\x01\x00", 2), 1},
        {"fewer records than counted", dups + u32(3) + record(two, 4, kArchive, 0), 1},
        {"record cut in its size", dups + u32(2) + record(two, 4, kArchive, 0) + counted(one) + "\x04", 1},
        {"string cut short", dups + u32(1) + byte(50) + "/tmp/short", 0},
        {"long length beyond the file", dups + u32(1) + "\xFF\xFF\xFF" + u32(0xFFFFFFF0) + "/x", 0},
        {"short length beyond the file", dups + u32(1) + "\xFF" + u16(60000) + "/x", 0},
        {"wide string marker", dups + u32(1) + "\xFF\xFE\xFF" + counted("/x"), 0},
        {"huge count in a tiny file", u32(0xFFFFFFFF) + record(one, 4, kArchive, kGrey), 1},
    };
    for (const Damage& damage : damages) {
        // Each case starts from lists that already hold old, so the result shows which lists the
        // damaged load replaced and which it left alone.
        ResultSet lists;
        for (ResultKind kind : {ResultKind::Duplicates, ResultKind::BySize, ResultKind::ByMask})
            lists.list(kind).addRow(old, kArchive, 4, 0, 0);
        EXPECT_EQ(loadBytes(lists, damage.bytes), SessionStatus::Damaged) << damage.what;
        // With more than 4 bytes, the duplicates count was read and its record replaces old, even
        // in the huge-count case where only one record follows. With 4 bytes or fewer, old stays.
        EXPECT_EQ(paths(lists.list(ResultKind::Duplicates)), Paths{damage.bytes.size() > 4 ? one : old})
            << damage.what;
        // A by-size block damaged after one whole record keeps that record. One damaged inside its
        // first record is left empty. Cases that fail earlier leave old in place.
        EXPECT_EQ(lists.list(ResultKind::BySize).size(), damage.sizeRows) << damage.what;
        // By mask lies past every damage, so it keeps old.
        EXPECT_EQ(paths(lists.list(ResultKind::ByMask)), Paths{old}) << damage.what;
    }
    // Every failed load still hides the progress window as often as it showed it.
    EXPECT_EQ(progress.hides, progress.shows);
    EXPECT_STREQ(dw::sessionMessage(SessionStatus::Damaged), "Файл результатов повреждён.");
}

TEST_F(SessionTest, OnlyListsReadWholeCountAsFilled)
{
    std::string one = file("w/one"), two = file("w/two");
    const std::string whole = u32(1) + record(one, 4, kArchive, kGrey);
    auto filledBy = [&](const std::string& bytes) {
        std::ofstream(tree.path("w.dwx"), std::ios::binary | std::ios::trunc) << bytes;
        std::vector<ResultKind> filled;
        ResultSet lists;
        // This overload takes one list pointer per kind. Through its last callback it reports each
        // list whose count of records was read in full.
        dw::SessionLists pointers{};
        for (int k = 0; k < dw::kResultKindCount; ++k)
            pointers[static_cast<std::size_t>(k)] = &lists.list(static_cast<ResultKind>(k));
        dw::loadSession(tree.path("w.dwx"), pointers, progress, {},
                        [&](ResultKind kind) { filled.push_back(kind); });
        return filled;
    };
    // Duplicates whole, an empty by-size block, by-mask cut in its second record.
    EXPECT_EQ(filledBy(whole + u32(0) + u32(2) + record(two, 4, kArchive, 0) + "\x05"),
              std::vector<ResultKind>{ResultKind::Duplicates});
    // The damage in the next block's count leaves the block before it whole.
    EXPECT_EQ(filledBy(whole + "\x01"), std::vector<ResultKind>{ResultKind::Duplicates});
    // A count of 2 followed by a single record fills nothing.
    EXPECT_EQ(filledBy(u32(2) + record(one, 4, kArchive, kGrey)), std::vector<ResultKind>{});
    // Whole blocks for duplicates, by mask and old are reported; the empty by-size block between
    // them is not.
    EXPECT_EQ(filledBy(whole + u32(0) + whole + whole),
              (std::vector<ResultKind>{ResultKind::Duplicates, ResultKind::ByMask, ResultKind::Old}));
}

TEST_F(SessionTest, ACancelledOrFailedSaveLeavesThePreviousFileAlone)
{
    for (int i = 0; i < 3; ++i)
        results.list(ResultKind::BySize).addRow(file("c/f" + std::to_string(i)), kArchive, 4, 0, 0);
    const std::string folder = tree.mkdir("out") + "/", target = folder + "session.dwx";
    file("out/session.dwx", "previous contents");

    // Cancelling when the by-size page appears stops the save partway through the file.
    progress.cancelOn = ResultKind::BySize;
    EXPECT_EQ(save(results, target), SessionStatus::Cancelled);
    EXPECT_EQ(dwtest::readFile(target), "previous contents");
    EXPECT_EQ(entries(folder), Paths{"session.dwx"});  // no temporary file left
    progress.cancelOn.reset();

    // A folder, a device, a missing folder or no name is no place for the file.
    for (const std::string& place : {tree.mkdir("out/sub"), std::string("/dev/null"), tree.path("no/s.dwx"), std::string()})
        EXPECT_EQ(save(results, place), SessionStatus::CannotCreate) << place;
    EXPECT_STREQ(dw::sessionMessage(SessionStatus::CannotCreate), "Возникла ошибка при создании файла!");

    // The folder loses write permission, and runAsUser performs the save as the ordinary user, for
    // whom creating the file there must fail.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_TRUE(dwtest::TempTree::runAsUser(
        [&] { return dw::saveSession(target, results, progress) == SessionStatus::CannotCreate; }));
    // Write permission is restored before the next save.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(dwtest::readFile(target), "previous contents");

    // A save that completes replaces the file through a link, keeping its mode.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(target.c_str(), tree.path("alias.dwx").c_str()), 0);
    ASSERT_EQ(save(results, tree.path("alias.dwx")), SessionStatus::Ok);
    // Offset 4 is the by-size count, 3, after the duplicates count of 0, so the new session went
    // into the link's target.
    EXPECT_EQ(dwtest::readFile(target).substr(4, 4), u32(3));
    struct stat st {};
    EXPECT_TRUE(::lstat(tree.path("alias.dwx").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    // The replaced file keeps mode 0640, and the link is still a link.
    EXPECT_TRUE(::stat(target.c_str(), &st) == 0 && (st.st_mode & 07777) == 0640);
    // The alias lives at the tree's root, and no temporary file is left in the folder.
    EXPECT_EQ(entries(folder), (Paths{"session.dwx", "sub"}));
}

TEST_F(SessionTest, FailedAndCancelledLoads)
{
    std::string a = file("k/a"), b = file("k/b"), old = file("k/old");
    results.list(ResultKind::ByMask).addRow(old, kArchive, 4, 0, 0);
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);  // must not hang
    // A missing file, a folder and a FIFO cannot be opened as sessions.
    for (const std::string& path : {tree.path("none.dwx"), tree.mkdir("folder.dwx"), tree.path("pipe")})
        EXPECT_EQ(load(results, path), SessionStatus::CannotOpen) << path;
    // A failed open leaves the lists as they were.
    EXPECT_EQ(paths(results.list(ResultKind::ByMask)), Paths{old});

    // One record in duplicates, two in by size, one in by mask and an empty old list.
    const std::string session = u32(1) + record(a, 4, kArchive, kGrey) + u32(2) + record(a, 4, kArchive, 0) +
                                record(b, 4, kArchive, 0) + u32(1) + record(b, 4, kArchive, 0) + u32(0);
    progress.cancelOn = ResultKind::BySize;
    EXPECT_EQ(loadBytes(results, session), SessionStatus::Cancelled);
    // Duplicates was loaded whole. By size keeps only a, which was read before the cancel took
    // effect, and by mask keeps old.
    EXPECT_EQ(paths(results.list(ResultKind::Duplicates)), Paths{a});
    EXPECT_EQ(paths(results.list(ResultKind::BySize)), Paths{a});
    EXPECT_EQ(paths(results.list(ResultKind::ByMask)), Paths{old});
    EXPECT_EQ(progress.titles.back(), "Загрузка результатов...");
    EXPECT_EQ(progress.hides, progress.shows);

    // A flag left set by an earlier job does not stop the next one.
    progress.cancelOn.reset();
    EXPECT_EQ(loadBytes(results, session), SessionStatus::Ok);
    // This time by mask is replaced by b.
    EXPECT_EQ(paths(results.list(ResultKind::ByMask)), Paths{b});
}

}  // namespace

namespace {

using SessionLoadTest = SessionTest;

}  // namespace

TEST_F(SessionLoadTest, LoadedRowsTakeIdentityTimesAndAttributesFromTheFile)
{
    const std::string same = file("l/same", "0123456789");
    const std::string shrunk = file("l/shrunk", "0123");  // 10 bytes when the session was saved
    const std::string readOnly = file("l/read-only", "ro");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // The session claims a plain file, a stale size and a folder: the files know better.
    ASSERT_EQ(loadBytes(results, u32(0) + u32(0) + u32(0) + u32(3) + record(same, 10, kArchive, 0) +
                                     record(shrunk, 10, dw::attr::Folder, 0) +
                                     record(readOnly, 2, kArchive, 0)),
              SessionStatus::Ok);
    const auto& rows = results.list(ResultKind::Old);
    ASSERT_EQ(paths(rows), (Paths{same, shrunk, readOnly}));
    // Device, inode, modification time and change time must match lstat of each path, and each row
    // must be marked as coming from a session.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        struct stat st {};
        ASSERT_EQ(::lstat(rows.row(i).path.c_str(), &st), 0);
        EXPECT_EQ(rows.row(i).device, static_cast<std::uint64_t>(st.st_dev)) << i;
        EXPECT_EQ(rows.row(i).inode, static_cast<std::uint64_t>(st.st_ino)) << i;
        EXPECT_EQ(rows.row(i).modifyNs, dw::platform::toNanoseconds(st.st_mtim)) << i;
        EXPECT_EQ(rows.row(i).changeNs, dw::platform::toNanoseconds(st.st_ctim)) << i;
        EXPECT_TRUE(rows.row(i).fromSession) << i;
    }
    EXPECT_EQ(rows.row(0).size, 10u);
    EXPECT_FALSE(rows.row(0).changed);
    // Never silently given its new size: the stored one stays, shown as changed.
    EXPECT_EQ(rows.row(1).size, 10u);
    EXPECT_TRUE(rows.row(1).changed);
    EXPECT_FALSE(rows.row(1).isFolder());
    // The read-only mode set by chmod shows as ReadOnly, though the record said only Archive.
    EXPECT_EQ(rows.row(2).attributes & dw::attr::ReadOnly, dw::attr::ReadOnly);
}

TEST_F(SessionLoadTest, TheHighSecurityLevelHidesSystemFilesInASessionAsInASearch)
{
    const std::string plain = file("h/plain.txt");
    const std::string library = file("h/libfoo.so.6");
    Paths expectedLow{plain, library};
    std::string owned;
    // Changing a file's owner needs root, so the owned-file case runs only then.
    if (dwtest::TempTree::runningAsRoot()) {
        // Owned by a system account: a system file, whatever the session says.
        owned = file("h/daemon-owned.txt");
        ASSERT_EQ(::chown(owned.c_str(), 1, 1), 0);
        expectedLow.push_back(owned);
    }
    // One by-size block holding all the paths, placed after an empty duplicates count and before
    // two more empty counts.
    std::string block = u32(static_cast<std::uint32_t>(expectedLow.size()));
    for (const std::string& path : expectedLow)
        block += record(path, 4, kArchive, 0);
    std::ofstream(tree.path("sys.dwx"), std::ios::binary | std::ios::trunc)
        << u32(0) + block + u32(0) + u32(0);

    ResultSet high;
    // The last argument selects the high security level: only the plain file stays, and the
    // library-named file and the owned file are left out.
    ASSERT_EQ(dw::loadSession(tree.path("sys.dwx"), high, progress, {}, true), SessionStatus::Ok);
    EXPECT_EQ(paths(high.list(ResultKind::BySize)), (Paths{plain}));
    ResultSet low;
    ASSERT_EQ(dw::loadSession(tree.path("sys.dwx"), low, progress, {}, false), SessionStatus::Ok);
    // At the low level every path loads, in the session's order.
    EXPECT_EQ(paths(low.list(ResultKind::BySize)), expectedLow);
    if (!owned.empty()) {
        // The file owned by uid 1 gets the System attribute from its owner, though the record said
        // Archive.
        EXPECT_TRUE(low.list(ResultKind::BySize).row(2).attributes & dw::attr::System);
    }
}
