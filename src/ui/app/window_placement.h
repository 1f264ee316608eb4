#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace dw::ui {

// Where the main window opens. A `saved` geometry ("x,y,width,height", the
// window as it last closed) wins when it lies wholly within one of `screens`
// (their available geometries) and is not below `minimum`. Otherwise the
// window takes `preferred`, cut to `available` (the available geometry of the
// screen it starts on) less room for the window frame, and is centred there.
// The result is never larger than `available`.
QRect openingGeometry(const QString& saved, const QList<QRect>& screens, const QRect& available,
                      const QSize& preferred, const QSize& minimum);

// `minimum` cut to what fits on `available`, so a small or scaled screen can
// still hold the whole window.
QSize fittingMinimum(const QSize& minimum, const QRect& available);

// The text openingGeometry() reads back: "x,y,width,height".
QString geometryText(const QRect& geometry);

}  // namespace dw::ui
