// One QApplication for all widget tests; Russian type descriptions and Qt texts like the program.
#include "engine/results/type_description.h"
#include "ui/app/qt_translations.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    dw::useRussianLocale();
    dw::ui::installQtTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
