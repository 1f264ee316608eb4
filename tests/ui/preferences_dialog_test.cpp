/*
 * Tests the preferences frame that the PreferencesTest fixture builds. They cover the page list
 * and its order, pages made only when first shown, key handling, validation on OK, the help
 * button, and the caption's gradient. Each test calls open(), which makes the pages from
 * `settings` and shows the frame without a modal loop. The test then drives the frame through tree
 * selections, show(), key presses and button clicks, and checks the frame's result and the values
 * the pages stored. ScopedOpener sets PATH so the help button's external opener is missing or
 * fails, and ModalScript answers the message boxes that OK raises.
 */
#include "preferences_fixture.h"
#include "ui/app/help_window.h"
#include "ui/settings/preferences_caption.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>
#include <QTextBrowser>
#include <QTreeWidget>

#include <optional>

namespace {

using namespace dwtest;
using Strings = std::vector<std::string>;

using PreferencesDialogFrame = PreferencesTest;

// PATH for the time of a test: a folder of the test's own, holding an
// xdg-open stand-in that exits with `code`, or nothing when no code is given
// (then the desktop services open the page).
class ScopedOpener {
public:
    // Makes a bin folder in the test's tree and, given a code, writes an executable shell script
    // named xdg-open that exits with it.
    ScopedOpener(dwtest::TempTree& tree, std::optional<int> code)
    {
        const std::string bin = tree.mkdir("bin");
        if (code) {
            const std::string script = tree.write("bin/xdg-open", "#!/bin/sh\nexit " + std::to_string(*code) + "\n");
            ::chmod(script.c_str(), 0755);
        }
        // PATH is set to this one folder, so with no code given no xdg-open can be found at all.
        qputenv("PATH", QByteArray::fromStdString(bin));
    }
    ~ScopedOpener() { qputenv("PATH", savedPath_); }
    // Copying is deleted so that a second object cannot restore PATH again when it is destroyed.
    ScopedOpener(const ScopedOpener&) = delete;
    ScopedOpener& operator=(const ScopedOpener&) = delete;

private:
    // A default member initializer runs before the constructor body, so this holds PATH as it was
    // before the constructor replaces it.
    QByteArray savedPath_ = qgetenv("PATH");
};

TEST_F(PreferencesDialogFrame, ShowsTheSixPagesInOrderWithTheFirstOneOpen)
{
    open();
    EXPECT_EQ(frame->objectName(), "125");
    EXPECT_EQ(frame->windowTitle(), "Параметры");
    QStringList titles;
    for (int i = 0; i < frame->tree()->topLevelItemCount(); ++i)
        titles.push_back(frame->tree()->topLevelItem(i)->text(0));
    EXPECT_EQ(titles, (QStringList{"По маске", "Одинаковые", "По размеру", "По дате", "Внешний вид", "Основные"}));
    EXPECT_EQ(frame->caption()->title(), "По маске");
    EXPECT_EQ(frame->caption()->constantText(), "Diskwright");
    EXPECT_EQ(frame->currentPage(), 0);
    EXPECT_EQ(frame->tree()->currentItem(), frame->tree()->topLevelItem(0));
    EXPECT_EQ(dw::ui::findById<QPushButton>(frame.get(), id::Ok)->text(), "OK");
    EXPECT_EQ(dw::ui::findById<QPushButton>(frame.get(), id::Cancel)->text(), "Отмена");
    EXPECT_EQ(dw::ui::findById<QPushButton>(frame.get(), id::PrefHelpButton)->text(), "Помощь");
    // Equal minimum and maximum sizes mean the frame cannot be resized.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    // Only the page on show has a window.
    ASSERT_NE(pageWindow(frame.get(), 117), nullptr);
    // These are the other five ids in the fixture's pageIds; none of those pages has been made
    // yet.
    for (int pageId : {114, 115, 118, 205, 116})
        EXPECT_EQ(pageWindow(frame.get(), pageId), nullptr) << pageId;
    const QRect area = dw::ui::findById(frame.get(), id::PrefPageArea)->geometry();
    // The page rectangle is the page area shrunk by 2 pixels on every side: an area at (10,10) of
    // 200x100 gives (12,12) of 196x96.
    EXPECT_EQ(frame->pageRect(), area.adjusted(2, 2, -2, -2));
    EXPECT_TRUE(frame->rect().contains(area));
    // Wide enough from the start for the longest line of any page.
    const QSize opened = frame->size();
    for (int index = 1; index < 6; ++index)
        EXPECT_EQ(show(index)->size(), frame->pageRect().size()) << index;
    EXPECT_EQ(frame->size(), opened);
}

TEST_F(PreferencesDialogFrame, OkRightAfterOpeningStoresOnlyTheFirstPage)
{
    // The first page writes a mask without a tab back with one; a page never
    // shown would have sorted this list had it been made.
    settings.masks = {"*.tmp"};
    settings.duplicatesExcludeDirs = {"/b/", "/a/"};
    settings.days = 7;
    open();
    ok();
    EXPECT_EQ(frame->result(), QDialog::Accepted);
    // The mask page stores the mask with a tab in front of it.
    EXPECT_EQ(pages->mask.masks, Strings{"\t*.tmp"});
    // The duplicates page was never shown, so its list keeps the order it had in settings.
    EXPECT_EQ(pages->duplicates.excludeDirs, (Strings{"/b/", "/a/"}));
    EXPECT_EQ(pages->date.days, 7);
    EXPECT_EQ(pageWindow(frame.get(), 117), nullptr);
    dw::SearchSettings copied;
    // copyInto hands the values back to a SearchSettings; the view colour is the one the pages
    // were built from.
    pages->copyInto(copied);
    EXPECT_EQ(copied.duplicatesExcludeDirs, (Strings{"/b/", "/a/"}));
    EXPECT_EQ(copied.view.bkColor, settings.view.bkColor);
}

TEST_F(PreferencesDialogFrame, TheTreeSwitchesPagesOnceItsClickIsDoneAndNeverMakesAPageTwice)
{
    open();
    frame->tree()->setCurrentItem(frame->tree()->topLevelItem(2));
    // setCurrentItem alone does not switch pages; the switch takes place only when the event loop
    // runs.
    EXPECT_EQ(frame->currentPage(), 0);
    QApplication::processEvents();
    EXPECT_EQ(frame->currentPage(), 2);
    EXPECT_EQ(frame->caption()->title(), "По размеру");
    QWidget* sizePage = pageWindow(frame.get(), 115);
    ASSERT_NE(sizePage, nullptr);
    EXPECT_TRUE(sizePage->isVisible());
    EXPECT_FALSE(pageWindow(frame.get(), 117)->isVisible());
    EXPECT_EQ(sizePage->geometry().size(), frame->pageRect().size());

    frame->tree()->setCurrentItem(frame->tree()->topLevelItem(0));
    QApplication::processEvents();
    frame->tree()->setCurrentItem(frame->tree()->topLevelItem(2));
    QApplication::processEvents();
    // Going back to page 0 and returning to page 2 gives the same window, so a page is made once
    // and then reused.
    EXPECT_EQ(pageWindow(frame.get(), 115), sizePage);
    // Valid indexes are 0 to 5, so 6 is refused and the caption title is left empty.
    EXPECT_FALSE(frame->showPage(6));
    EXPECT_EQ(frame->caption()->title(), "");
}

TEST_F(PreferencesDialogFrame, EscapeDoesNothingEnterIsOkAndPagesCannotBeAddedOnceOpen)
{
    open();
    QWidget* sizePage = show(2);
    // Escape is sent both to the frame and to a line edit inside a page; neither one closes the
    // frame.
    pressKey(frame.get(), Qt::Key_Escape);
    pressKey(at<QLineEdit>(115, id::SizeEdit), Qt::Key_Escape);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->result(), 0);
    dw::ui::GeneralPage late;
    // Once the frame is open, addPage refuses any further page.
    EXPECT_FALSE(frame->addPage(&late, QStringLiteral("x")));

    at<QLineEdit>(115, id::SizeEdit)->setText(QStringLiteral("64"));
    at<QLineEdit>(115, id::SizeEdit)->setFocus();
    // Return in a line edit accepts the frame, and the size page stores 64.
    pressKey(at<QLineEdit>(115, id::SizeEdit), Qt::Key_Return);
    EXPECT_EQ(frame->result(), QDialog::Accepted);
    EXPECT_EQ(pages->size.size, 64u);
    EXPECT_NE(sizePage, nullptr);
}

TEST_F(PreferencesDialogFrame, EnterPressesTheFocusedButtonNeverOkInItsPlace)
{
    const std::string help = temp.write("diskwright.html", "<html><body>help</body></html>");
    QTextBrowser opened;
    // File URLs go to the browser's setSource, so opening the help page can be checked without a
    // real viewer.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
    ScopedOpener noOpener(temp, std::nullopt);
    open();
    frame->setHelpFile(QString::fromStdString(help));
    show(2);
    at<QLineEdit>(115, id::SizeEdit)->setText(QStringLiteral("64"));

    auto* helpButton = dw::ui::findById<QPushButton>(frame.get(), id::PrefHelpButton);
    helpButton->setFocus();
    pressKey(helpButton, Qt::Key_Return);
    // The handler is removed before `opened` is destroyed at the end of the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(help)));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->result(), 0);

    auto* cancelButton = dw::ui::findById<QPushButton>(frame.get(), id::Cancel);
    cancelButton->setFocus();
    pressKey(cancelButton, Qt::Key_Enter);
    EXPECT_EQ(frame->result(), QDialog::Rejected);
    // After Cancel, the 64 typed into the size page is not stored.
    EXPECT_NE(pages->size.size, 64u) << "cancelled: nothing stored";
}

TEST_F(PreferencesDialogFrame, APageThatRefusesIsBroughtBackAndTheFrameStays)
{
    open();
    show(2);
    // An empty size field fails the size page's check when OK is pressed.
    at<QLineEdit>(115, id::SizeEdit)->clear();
    // Page 4 is on show when OK is pressed, so the test also checks that the frame goes back to
    // the failing page.
    show(4);
    BoxSeen said;
    {
        // The one message box is answered with OK, and its text is recorded in `said`.
        ModalScript script({answerBox("OK", &said)});
        ok();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(said.text, "Введите целое неотрицательное число.");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->currentPage(), 2);
    // Page 205 was made by show(4) and still exists after the frame switched back.
    EXPECT_TRUE(pageWindow(frame.get(), 205) != nullptr);

    // 4294967296 is 2^32 and is refused, while 4294967295, one less, is accepted and stored.
    at<QLineEdit>(115, id::SizeEdit)->setText(QStringLiteral("4294967296"));
    ModalScript again({answerBox("OK")});
    ok();
    EXPECT_TRUE(again.done());
    at<QLineEdit>(115, id::SizeEdit)->setText(QStringLiteral("4294967295"));
    ok();
    EXPECT_EQ(pages->size.size, 4294967295u);
}

TEST_F(PreferencesDialogFrame, HelpOpensTheHelpPageAndLeavesTheFrameOpen)
{
    const std::string help = temp.write("diskwright.html", "<html><body>help</body></html>");
    QTextBrowser opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
    {
        ScopedOpener noOpener(temp, std::nullopt);
        open();
        frame->setHelpFile(QString::fromStdString(help));
        dw::ui::findById<QPushButton>(frame.get(), id::PrefHelpButton)->click();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(help)));
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(PreferencesDialogFrame, WithoutABrowserHelpOpensInTheProgramsOwnWindow)
{
    const std::string help = temp.write("diskwright.html", "<html><head><title>Справка</title></head>"
                                                           "<body>help</body></html>");
    ScopedOpener failing(temp, 3);  // xdg-open: no browser found
    open();
    frame->setHelpFile(QString::fromStdString(help));
    // The fake opener exits with an error, so the launcher opens its own help window instead.
    dw::ui::findById<QPushButton>(frame.get(), id::PrefHelpButton)->click();
    auto* launcher = frame->findChild<dw::ui::HelpLauncher*>();
    ASSERT_NE(launcher, nullptr);
    QElapsedTimer waited;
    waited.start();
    // The loop runs events in 20 ms slices until the window appears or 10 seconds have passed.
    while (!launcher->helpWindow() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(launcher->helpWindow(), nullptr) << "no window within 10 s";
    EXPECT_TRUE(launcher->helpWindow()->isVisible());
    EXPECT_EQ(launcher->helpWindow()->parentWidget(), frame.get()) << "it takes input beside the modal frame";
    EXPECT_EQ(launcher->helpWindow()->browser()->source(), QUrl::fromLocalFile(QString::fromStdString(help)));
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(PreferencesDialogFrame, TheCaptionFadesFromBlackIntoTheButtonFace)
{
    dw::ui::PreferencesCaption caption;
    caption.setConstantText(QString());
    const QImage band = caption.background(QSize(256, 20)).toImage();
    const QColor face = caption.palette().color(QPalette::Button);
    // The two leftmost columns, the first strip, are plain black.
    EXPECT_EQ(band.pixelColor(0, 10), QColor(Qt::black));
    EXPECT_EQ(band.pixelColor(1, 10), QColor(Qt::black));
    // Strip k from the right (2 pixels wide): channel - channel * (2k)^2 / 256^2.
    EXPECT_EQ(band.pixelColor(255, 10).red(), face.red() - face.red() * 4 / 65536);
    // At x = 128, k is 64 and (2k)^2 is 16384, so red loses a quarter: a face red of 240 gives 240
    // - 60 = 180.
    EXPECT_EQ(band.pixelColor(128, 10).red(), face.red() - face.red() * 128 * 128 / 65536);
    // Sampling every 8 pixels, the red channel never drops from left to right.
    int previous = 0;
    for (int x = 0; x < 256; x += 8) {
        EXPECT_GE(band.pixelColor(x, 10).red(), previous) << x;
        previous = band.pixelColor(x, 10).red();
    }
}

}  // namespace
