// Times a duplicate search through the real window: the program's main
// window starts as diskwright starts it, "Новый поиск" opens the search
// parameters, the scope becomes the folder named on the command line with
// only the duplicates box checked, and OK is clicked. The wall time runs
// from that click to the moment the statistics dialog is shown; the process's
// CPU time over the same span (and the window thread's share), its peak RSS, the rows of the duplicates list,
// how many insertions filled it and the longest stall of the window's event
// loop are printed, and the program closes.
//
// Usage: dw_gui_search_bench [--no-cache] [--priority 0|1|2] [--settle MS]
//                            [--deadline SECONDS] FOLDER
// Settings start empty (HOME and XDG_CONFIG_HOME/XDG_DATA_HOME point at a
// temporary folder); XDG_CACHE_HOME is kept when set, so a caller can give
// the cache of fingerprints a folder of its own, and is temporary otherwise.
// The security level is low, as the CLI's --security low. --priority sets
// the search thread's Priority (default 2, nice 0 like the CLI; the
// program's own default is 1, nice 5). --settle is the pause between the
// window showing and "Новый поиск" (default 500 ms), as a user's would be:
// what the program starts in the background at start-up ends in it.
#include "engine/results/type_description.h"
#include "platform/qsettings_store.h"
#include "ui/app/main_dialog.h"
#include "ui/app/qt_translations.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_model.h"
#include "ui/results/results_page.h"
#include "ui/search/scope_tree.h"
#include "ui/search/search_parameters_dialog.h"
#include "ui/search/statistics_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Options {
    QString folder;
    bool noCache = false;
    int priority = 2;
    int deadlineSeconds = 1800;
    int settleMs = 500;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-cache") {
            options.noCache = true;
        } else if (arg == "--priority" && i + 1 < argc) {
            options.priority = std::atoi(argv[++i]);
        } else if (arg == "--settle" && i + 1 < argc) {
            options.settleMs = std::atoi(argv[++i]);
        } else if (arg == "--deadline" && i + 1 < argc) {
            options.deadlineSeconds = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && options.folder.isEmpty()) {
            options.folder = QString::fromLocal8Bit(argv[i]);
        } else {
            return false;
        }
    }
    return !options.folder.isEmpty() && options.priority >= 0 && options.priority <= 2 &&
           options.deadlineSeconds > 0 && options.settleMs >= 0;
}

double cpuSeconds(const rusage& usage)
{
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

rusage usageNow(int who = RUSAGE_SELF)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage;
}

// What the run saw, from the click on OK on.
struct Measure {
    QElapsedTimer sinceOk;
    rusage atOk {};
    rusage windowAtOk {};
    qint64 wallMs = -1;
    double cpu = 0;
    double windowCpu = 0;
    double user = 0;
    double system = 0;
    long peakRssKiB = 0;
    int rows = 0;
    int insertions = 0;
    qint64 firstRowsMs = -1;
    qint64 longestStallMs = 0;
    QElapsedTimer sinceTick;
};

// Waits for the statistics dialog: its Show event ends the measured span.
class StatisticsWatch : public QObject {
public:
    StatisticsWatch(Measure& measure, dw::ui::ResultsModel* model) : measure_(measure), model_(model) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && measure_.wallMs < 0 && measure_.sinceOk.isValid()) {
            if (auto* dialog = qobject_cast<dw::ui::StatisticsDialog*>(watched)) {
                measure_.wallMs = measure_.sinceOk.elapsed();
                const rusage now = usageNow();
                measure_.cpu = cpuSeconds(now) - cpuSeconds(measure_.atOk);
                measure_.windowCpu = cpuSeconds(usageNow(RUSAGE_THREAD)) - cpuSeconds(measure_.windowAtOk);
                auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
                measure_.user = seconds(now.ru_utime) - seconds(measure_.atOk.ru_utime);
                measure_.system = seconds(now.ru_stime) - seconds(measure_.atOk.ru_stime);
                measure_.peakRssKiB = now.ru_maxrss;
                measure_.rows = model_->rowCount();
                // Closed once shown; the program then ends.
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->accept();
                    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Measure& measure_;
    dw::ui::ResultsModel* model_;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--no-cache] [--priority 0|1|2] [--settle MS] [--deadline SECONDS] FOLDER\n",
                     argv[0]);
        return 2;
    }
    // Empty settings, nothing of the user's: a home of the run's own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QByteArray homePath = home.path().toLocal8Bit();
    ::setenv("HOME", homePath.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (homePath + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
    if (!std::getenv("XDG_CACHE_HOME"))
        ::setenv("XDG_CACHE_HOME", (homePath + "/.cache").constData(), 1);

    // The program's own start (src/ui/app/main.cpp), without the splash.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(dw::platform::SettingsOrganisation));
    QApplication::setApplicationName(QString::fromStdString(dw::platform::executableBaseName()));
    QApplication::setDesktopFileName(QStringLiteral("diskwright"));
    dw::useRussianLocale();
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    dw::ui::installQtTranslations();

    using namespace dw::ui;
    MainDialog window;
    window.settings().securityLevel = 0;
    window.settings().useCache = !options.noCache;
    window.settings().priority = options.priority;
    window.show();

    Measure measure;
    ResultsModel* model = window.page(dw::ResultKind::Duplicates)->list()->resultsModel();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &window, [&measure] {
        if (measure.firstRowsMs < 0)
            measure.firstRowsMs = measure.sinceOk.elapsed();
        ++measure.insertions;
    });
    StatisticsWatch watch(measure, model);
    app.installEventFilter(&watch);

    // The longest time the window's event loop did not come round while the
    // search ran: what a user clicking the list would wait.
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&measure] {
        if (measure.wallMs >= 0 || !measure.sinceOk.isValid())
            return;
        if (measure.sinceTick.isValid())
            measure.longestStallMs = std::max(measure.longestStallMs, measure.sinceTick.elapsed());
        measure.sinceTick.restart();
    });
    ticker.start();

    // Answers the parameters dialog once it is the modal window.
    bool failed = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<SearchParametersDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        for (int box : {id::FindDuplicatesBox, id::FindBySizeBox, id::FindByMaskBox, id::FindOldBox})
            findById<QCheckBox>(dialog, box)->setChecked(box == id::FindDuplicatesBox);
        findById<QCheckBox>(dialog, id::SubfoldersBox)->setChecked(true);
        if (!findById<ScopeTree>(dialog, id::ScopeTree)->checkPath(options.folder)) {
            std::fprintf(stderr, "the scope tree has no folder %s\n", qPrintable(options.folder));
            failed = true;
            dialog->reject();
            return;
        }
        measure.atOk = usageNow();
        measure.windowAtOk = usageNow(RUSAGE_THREAD);
        measure.sinceOk.start();
        findById<QPushButton>(dialog, id::Ok)->click();
    });
    answer.start();

    // Returns once the search has started (or the dialog was cancelled).
    QTimer::singleShot(options.settleMs, &window, [&] {
        window.newSearch();
        if (!window.searchRunning() && measure.wallMs < 0) {
            failed = true;
            QCoreApplication::exit(1);
        }
    });
    QTimer::singleShot(options.deadlineSeconds * 1000, &app, [&] {
        std::fprintf(stderr, "no statistics within %d s\n", options.deadlineSeconds);
        failed = true;
        window.close();
        QCoreApplication::exit(1);
    });
    app.exec();
    app.removeEventFilter(&watch);
    if (failed)
        return 1;
    if (measure.wallMs < 0) {
        std::fprintf(stderr, "the search ended without a statistics dialog\n");
        return 1;
    }

    std::printf("wall %.3f s\n", static_cast<double>(measure.wallMs) / 1000.0);
    std::printf("cpu %.3f s (user %.3f, sys %.3f)\n", measure.cpu, measure.user, measure.system);
    std::printf("window thread cpu %.3f s\n", measure.windowCpu);
    std::printf("peak rss %.1f MiB\n", static_cast<double>(measure.peakRssKiB) / 1024.0);
    std::printf("rows %d\n", measure.rows);
    std::printf("insertions %d, first rows at %.3f s\n", measure.insertions,
                static_cast<double>(measure.firstRowsMs) / 1000.0);
    std::printf("longest event-loop stall %lld ms\n", static_cast<long long>(measure.longestStallMs));
    return 0;
}
