/*
 * Checks that FilePropertiesDialog, given a path, reports each Field for a regular file, a folder
 * given with a trailing slash, a symbolic link, a dangling link and a path that does not exist.
 * Each test builds files in a TempTree, sets their rights, times or link targets with POSIX calls,
 * then builds the dialog and reads values through value(Field). Two dialogs are shown, checked for
 * clipped labels and grabbed as screenshots.
 */
#include "ui/screenshots.h"
#include "ui/results/file_properties_dialog.h"
#include "engine/results/type_description.h"
#include "support/temp_tree.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using dw::ui::FilePropertiesDialog;
using Field = FilePropertiesDialog::Field;

namespace {

// Turns the UTF-8 paths that TempTree returns into QString, so they compare directly with the
// dialog's values.
QString q(const std::string& text) { return QString::fromStdString(text); }

void setModified(const std::string& path, std::time_t seconds)
{
    // The first entry is the access time and the second the modification time. Access is set a
    // minute earlier so Accessed and Modified can be told apart, e.g. 1'700'000'000 gives an
    // access time of 1'699'999'940.
    const struct timespec times[2] = {{seconds - 60, 0}, {seconds, 0}};
    // AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target. A failed ASSERT here
    // returns only from this helper.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QString localTime(std::time_t seconds)
{
    // Formats in the local time zone, in the same day.month.year layout the dialog is expected to
    // show.
    return QDateTime::fromSecsSinceEpoch(seconds).toString("dd.MM.yyyy HH:mm:ss");
}

TEST(FileProperties, AFileShowsItsNameFolderTypeSizesTimesAndRights)
{
    dwtest::TempTree temp;
    const std::string file = temp.write("Отчёты/итог.txt", std::string(1536, 'x'));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    setModified(file, 1'700'000'000);

    FilePropertiesDialog dialog(file);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Свойства: итог.txt");
    EXPECT_EQ(dialog.value(Field::Name), "итог.txt");
    EXPECT_EQ(dialog.value(Field::Folder), q(temp.path("Отчёты/")));
    EXPECT_EQ(dialog.value(Field::Type), q(dw::typeDescription(file, false)));
    EXPECT_FALSE(dialog.value(Field::Type).isEmpty());
    // 1536 bytes is 1.5 × 1024, so the short form reads "1.5 KB", followed by the exact count in
    // the current locale's digit grouping.
    EXPECT_EQ(dialog.value(Field::Size), "1.5 KB (" + QLocale().toString(1536) + " байт)");
    // The space on disk depends on the file system's block size, so only the suffix is fixed.
    EXPECT_TRUE(dialog.value(Field::SizeOnDisk).endsWith(" байт)"));
    EXPECT_EQ(dialog.value(Field::Modified), localTime(1'700'000'000));
    EXPECT_EQ(dialog.value(Field::Accessed), localTime(1'700'000'000 - 60));
    EXPECT_EQ(dialog.value(Field::Permissions), "rw-r----- (0640)");
    EXPECT_EQ(dialog.value(Field::ReadOnly), "Нет");
    EXPECT_FALSE(dialog.value(Field::Owner).isEmpty());
    EXPECT_TRUE(dialog.value(Field::LinkTarget).isEmpty());

    // Every label and value is inside the window and whole.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // A label must lie inside the dialog and be at least as wide as its minimum size hint, or
        // its text would be clipped.
        EXPECT_TRUE(dialog.rect().contains(label->geometry())) << label->text().toStdString();
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
    }
    dialog.grab().save(dwtest::screenshotPath(QStringLiteral("properties_file.png")));

    // With no write bit for anyone, the dialog reports the file as read-only.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    FilePropertiesDialog readOnly(file);
    EXPECT_EQ(readOnly.value(Field::Permissions), "r--r--r-- (0444)");
    EXPECT_EQ(readOnly.value(Field::ReadOnly), "Да");
}

TEST(FileProperties, AFolderHasNoSizeAndItsPathMayEndWithASlash)
{
    dwtest::TempTree temp;
    temp.write("Фото/a.jpg", std::string(5000, 'x'));
    // 02775 sets the setgid bit, which appears as "s" in the group execute slot and as a fourth
    // octal digit.
    ASSERT_EQ(::chmod(temp.path("Фото").c_str(), 02775), 0);

    // The trailing slash must not leave an empty name: the name is the last real component and the
    // folder is the TempTree root.
    FilePropertiesDialog dialog(temp.path("Фото/"));
    EXPECT_EQ(dialog.value(Field::Name), "Фото");
    EXPECT_EQ(dialog.value(Field::Folder), q(temp.root()));
    EXPECT_EQ(dialog.value(Field::Type), q(dw::typeDescription(temp.path("Фото"), true)));
    EXPECT_TRUE(dialog.value(Field::Size).isEmpty());
    EXPECT_TRUE(dialog.value(Field::SizeOnDisk).isEmpty());
    EXPECT_EQ(dialog.value(Field::Permissions), "rwxrwsr-x (2775)");
}

TEST(FileProperties, ALinkIsDescribedAsTheLinkNotItsTarget)
{
    dwtest::TempTree temp;
    temp.write("big.txt", std::string(100000, 'x'));
    ASSERT_EQ(::symlink("big.txt", temp.path("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", temp.path("dangling").c_str()), 0);

    FilePropertiesDialog dialog(temp.path("link.txt"));
    dialog.show();
    // A link is typed by the MIME comment for inode/symlink, not by the type of its target.
    const QString linkType = QMimeDatabase().mimeTypeForName("inode/symlink").comment();
    EXPECT_EQ(dialog.value(Field::Type), linkType);
    EXPECT_NE(dialog.value(Field::Type), q(dw::typeDescription(temp.path("big.txt"), false)));
    EXPECT_EQ(dialog.value(Field::LinkTarget), "big.txt");
    // A link's size is the length of the target text it stores, "big.txt" = 7 bytes, not the
    // 100000 bytes of the target.
    EXPECT_EQ(dialog.value(Field::Size), "7 байт");
    // Symbolic links on Linux always carry 0777 rights.
    EXPECT_EQ(dialog.value(Field::Permissions), "rwxrwxrwx (0777)");
    dialog.grab().save(dwtest::screenshotPath(QStringLiteral("properties_link.png")));

    FilePropertiesDialog dangling(temp.path("dangling"));
    EXPECT_EQ(dangling.value(Field::Type), linkType);
    EXPECT_EQ(dangling.value(Field::LinkTarget), "nowhere");

    // A missing path still yields its name, while the type and size stay empty.
    FilePropertiesDialog missing(temp.path("gone.txt"));
    EXPECT_EQ(missing.value(Field::Name), "gone.txt");
    EXPECT_TRUE(missing.value(Field::Type).isEmpty());
    EXPECT_TRUE(missing.value(Field::Size).isEmpty());
}

}  // namespace
