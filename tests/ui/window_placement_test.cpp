// The main window opens at a size that shows its lists on the screen it starts
// on, never larger than that screen, and where it was when it still fits.
#include "ui/app/main_dialog.h"
#include "ui/app/window_placement.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using dw::ui::geometryText;
using dw::ui::openingGeometry;

namespace {

const QSize kMinimum(540, 425);

TEST(WindowPlacement, WithoutASavedPlaceThePreferredSizeIsCentredAndBoundedByTheScreen)
{
    const QRect wide(0, 0, 1920, 1050);
    const QRect opened = openingGeometry(QString(), {wide}, wide, QSize(1050, 630), kMinimum);
    EXPECT_EQ(opened.size(), QSize(1050, 630));
    EXPECT_EQ(opened.center(), wide.center());

    // Twice the scale: the preferred size outgrows a 1600-pixel screen.
    const QRect laptop(0, 27, 1600, 873);
    const QRect scaled = openingGeometry(QString(), {laptop}, laptop, QSize(2100, 1260), kMinimum);
    EXPECT_TRUE(laptop.contains(scaled)) << geometryText(scaled).toStdString();
    EXPECT_GT(scaled.width(), 1400) << "the spare width still goes to the lists";

    // The second of two screens, where the window starts.
    const QRect left(0, 0, 1280, 1024);
    const QRect right(1280, 0, 1024, 768);
    const QRect there = openingGeometry(QString(), {left, right}, right, QSize(1050, 630), kMinimum);
    EXPECT_TRUE(right.contains(there)) << geometryText(there).toStdString();
}

TEST(WindowPlacement, ASavedPlaceWinsOnlyWhileItFitsAScreen)
{
    const QRect left(0, 0, 1280, 1024);
    const QRect right(1280, 0, 1920, 1080);
    const QSize preferred(1050, 630);
    const QRect onRight(1400, 100, 1200, 800);
    EXPECT_EQ(openingGeometry(geometryText(onRight), {left, right}, left, preferred, kMinimum), onRight);
    // The right screen is gone: the window opens on the one it starts on.
    const QRect alone = openingGeometry(geometryText(onRight), {left}, left, preferred, kMinimum);
    EXPECT_TRUE(left.contains(alone));
    EXPECT_EQ(alone.size(), preferred);
    // Damaged or too small: not used.
    for (const char* saved : {"1,2,3", "a,b,c,d", "", "10,10,100,100", "10,10,-600,500"})
        EXPECT_EQ(openingGeometry(QString::fromLatin1(saved), {left}, left, preferred, kMinimum).size(), preferred)
            << saved;
}

TEST(WindowPlacement, ASmallScreenCutsEvenTheMinimum)
{
    const QRect tiny(0, 0, 800, 400);
    EXPECT_EQ(dw::ui::fittingMinimum(kMinimum, tiny), QSize(540, 400));
    const QRect opened = openingGeometry(QString(), {tiny}, tiny, QSize(1050, 630), kMinimum);
    EXPECT_TRUE(tiny.contains(opened)) << geometryText(opened).toStdString();
    EXPECT_GE(opened.width(), 540);
}

TEST(WindowPlacement, TheMainWindowOpensWithinItsScreenAndWiderThanItsMinimum)
{
    dw::ui::MainDialog window;
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.geometry())) << geometryText(window.geometry()).toStdString() << " on "
                                                       << geometryText(available).toStdString();
    EXPECT_GT(window.width(), window.minimumWidth());
    EXPECT_GE(window.height(), window.minimumHeight());
}

}  // namespace
