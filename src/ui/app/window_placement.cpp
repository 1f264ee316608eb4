/*
 * Decides the main window's opening rectangle from a saved "x,y,width,height" text, the screens
 * and a preferred size, and writes that text back. A saved text that fails to parse gives an empty
 * QRect, which fails isValid() and so falls through to the centred size.
 */
#include "ui/app/window_placement.h"

#include <QStringList>

#include <algorithm>

namespace dw::ui {

namespace {

// Room left around a new window for its frame and title bar.
constexpr int kFrameRoom = 48;

// Exactly four comma-separated integers, with spaces allowed around each; any other count or any
// non-number gives an empty rectangle.
QRect parsed(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace

QSize fittingMinimum(const QSize& minimum, const QRect& available)
{
    return minimum.boundedTo(available.size());
}

QRect openingGeometry(const QString& saved, const QList<QRect>& screens, const QRect& available,
                      const QSize& preferred, const QSize& minimum)
{
    const QRect last = parsed(saved);
    const QSize least = fittingMinimum(minimum, available);
    // The saved rectangle must lie wholly inside a single screen, so a window left spanning two
    // screens is not restored.
    if (last.isValid() && last.width() >= least.width() && last.height() >= least.height() &&
        std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) { return screen.contains(last); }))
        return last;
    // The max keeps the frame room from going below the fitted minimum. Example: available
    // 1366x728, preferred 1200x800, minimum 800x600 gives room 1318x680 and size 1200x680,
    // centred.
    const QSize room(std::max(available.width() - kFrameRoom, least.width()),
                     std::max(available.height() - kFrameRoom, least.height()));
    const QSize size = preferred.expandedTo(least).boundedTo(room).boundedTo(available.size());
    QRect opening(QPoint(0, 0), size);
    opening.moveCenter(available.center());
    return opening;
}

QString geometryText(const QRect& geometry)
{
    return QStringLiteral("%1,%2,%3,%4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height());
}

}  // namespace dw::ui
