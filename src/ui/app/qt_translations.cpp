#include "ui/app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dw::ui {

bool installQtTranslations()
{
    // Lives as long as the application: Qt keeps a pointer to it.
    static QTranslator* qtTexts = nullptr;
    if (qtTexts)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTexts = translator;
    return true;
}

}  // namespace dw::ui
