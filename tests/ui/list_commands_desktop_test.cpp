/*
 * Checks the list's "open folder" and "properties" commands against the desktop. With no bus, the
 * folder goes to QDesktopServices, whose file URLs a QTextBrowser catches through setSource, and
 * properties opens the program's own dialog. On a private dbus-daemon with a fake FileManager1
 * service, both commands become ShowItems and ShowItemProperties calls carrying the file's URI.
 * Once that service is gone, the folder opens through the handler again. The second test swaps in
 * a failing folder opener and expects a warning box, then a working one and expects no report.
 */
#include "engine/operations/file_operations_fixtures.h"
#include "list_commands_fixture.h"
#include "ui/results/file_manager_link.h"
#include "ui/results/file_properties_dialog.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QProcess>
#include <QSignalSpy>
#include <QTextBrowser>

namespace {

using namespace dwtest;
using dw::ui::FilePropertiesDialog;

// Records what the file manager is asked and says yes to it.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Logs each call as its member plus its first argument's string list joined by commas, then
    // replies so the caller's call completes instead of waiting for a timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.push_back(message.member() + ' ' +
                        message.arguments().value(0).toStringList().join(','));
        connection.send(message.createReply());
        return true;
    }
    QStringList calls;
};

using DesktopCommands = ListCommandsTest;

TEST_F(DesktopCommands, TheFileManagerShowsTheFileOverDBusAndWithoutOneWeStandIn)
{
    // The two files are in different folders, so the folder that opens shows which row was used.
    addRows({tree.write("папка/отчёт.txt", "x"), tree.write("другая/файл.txt", "y")});
    QTextBrowser opened;
    // File URLs now go to the browser's setSource slot, so source() holds the last folder opened
    // and nothing is launched.
    QDesktopServices::setUrlHandler("file", &opened, "setSource");
    const QUrl folder = QUrl::fromLocalFile(q(tree.path("папка")));
    const QUrl other = QUrl::fromLocalFile(q(tree.path("другая")));

    select(1);
    list().fileManager()->setBus(std::nullopt);
    // With no bus, the selected file's folder goes through QDesktopServices: row 1 gives «другая».
    list().command(id::CmdOpenFolder)->trigger();
    EXPECT_EQ(opened.source(), other);
    list().command(id::CmdProperties)->trigger();
    auto* properties = list().window()->findChild<FilePropertiesDialog*>();
    ASSERT_TRUE(properties && properties->isVisible());
    EXPECT_EQ(properties->value(FilePropertiesDialog::Field::Name), "файл.txt");
    delete properties;

    // A bus of the test's own with a file manager on it.
    const std::string config = tree.write(
        "bus.conf", "<busconfig><type>session</type><listen>unix:path=" + tree.path("bus") +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                        "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                        "<allow own=\"*\"/></policy></busconfig>");
    QProcess daemon;
    // --nofork keeps the daemon a child process, which this QProcess stops when it is destroyed;
    // --print-address writes the bus address as the first line of output.
    daemon.start("dbus-daemon", {q("--config-file=" + config), "--nofork", "--print-address"});
    // If there is no dbus-daemon, or no address arrives within five seconds, the rest cannot run.
    if (!daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "dbus-daemon could not be started";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    select(0);
    {
        // Two named connections: the list calls over one, and the fake owns the service name on
        // the other, so calls really cross the bus.
        QDBusConnection client = QDBusConnection::connectToBus(address, "dwtest-client");
        QDBusConnection fm = QDBusConnection::connectToBus(address, "dwtest-fm");
        FakeFileManager fake;
        ASSERT_TRUE(fm.registerVirtualObject("/org/freedesktop/FileManager1", &fake));
        ASSERT_TRUE(fm.registerService("org.freedesktop.FileManager1"));
        list().fileManager()->setBus(client);
        QSignalSpy finished(list().fileManager(), &dw::ui::FileManagerLink::finished);
        list().openSelectedFolder();
        ASSERT_TRUE(finished.wait(5000));
        list().showSelectedProperties();
        ASSERT_TRUE(finished.wait(5000));
        // toEncoded percent-encodes the Cyrillic path, the same way the URI sent over the bus is
        // expected to be.
        const QString uri = QUrl::fromLocalFile(q(tree.path("папка/отчёт.txt"))).toEncoded();
        EXPECT_EQ(fake.calls, (QStringList{"ShowItems " + uri, "ShowItemProperties " + uri}));
        // The handler still holds «другая», so no folder was opened while the file manager
        // answered.
        EXPECT_EQ(opened.source(), other) << "no folder of ours besides";

        // Nobody there to take it: the folder opens instead.
        fm.unregisterService("org.freedesktop.FileManager1");
        list().openSelectedFolder();
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(finished.at(2).at(0).toBool(), false);
        EXPECT_EQ(opened.source(), folder);
        // The link is taken off the bus before these connections are dropped below.
        list().fileManager()->setBus(std::nullopt);
        fm.unregisterObject("/org/freedesktop/FileManager1");
    }
    QDBusConnection::disconnectFromBus("dwtest-client");
    QDBusConnection::disconnectFromBus("dwtest-fm");
    // File URLs no longer go to this test's browser.
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(DesktopCommands, WhenNothingOpensTheFolderTheUserIsTold)
{
    addRows({tree.write("папка/отчёт.txt", "x")});
    select(0);
    list().fileManager()->setBus(std::nullopt);
    QList<QUrl> asked;
    // Records each folder asked for and reports failure, as when no program opens folders.
    list().setFolderOpener([&](const QUrl& folder) {
        asked.push_back(folder);
        return false;
    });
    BoxSeen told;
    {
        // The warning is modal; the script clicks its OK and records what it showed.
        ModalScript script({answerBox("OK", &told)});
        list().command(id::CmdOpenFolder)->trigger();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(q(tree.path("папка")))});
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_EQ(told.text, q("Не удалось открыть папку «" + tree.path("папка") +
                           "»: не найден ни файловый менеджер, ни программа, которая открывает папки."));

    // A folder that opens is not remarked on.
    list().setFolderOpener([](const QUrl&) { return true; });
    ScriptedPrompts prompts;
    list().setPrompts(&prompts);
    list().command(id::CmdOpenFolder)->trigger();
    EXPECT_TRUE(prompts.finishedReports.empty());
}

}  // namespace
