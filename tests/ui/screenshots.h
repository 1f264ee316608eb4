#pragma once

// Where widget tests leave their screenshots for a person to look at:
// $DW_SCREENSHOTS, else a folder of this account's own under $TMPDIR, so
// that runs as root and as an ordinary user never share one.

#include <QDir>
#include <QString>

#include <unistd.h>

#include <cstdlib>

namespace dwtest {

// The full name of screenshot `name` (with its ending); the folder is made.
inline QString screenshotPath(const QString& name)
{
    QString folder = QString::fromLocal8Bit(std::getenv("DW_SCREENSHOTS"));
    if (folder.isEmpty()) {
        const QString temp = QString::fromLocal8Bit(std::getenv("TMPDIR"));
        folder = (temp.isEmpty() ? QStringLiteral("/tmp") : temp) + QStringLiteral("/dwshots-") +
                 QString::number(::geteuid());
    }
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

}  // namespace dwtest
