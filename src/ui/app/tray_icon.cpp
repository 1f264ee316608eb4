/*
 * Builds the tray menu and, where the desktop has a notification area, the icon that carries it,
 * turning menu choices and double clicks into openRequested and exitRequested. The menu is built
 * before the availability check, so menu() works even with no icon. The tooltip is kept in tip_,
 * so setTip() and tip() work either way.
 */
#include "ui/app/tray_icon.h"

#include "ui/app/app_icon.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace dw::ui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), tip_(text::qs(text::ProgramName))
{
    // A QMenu can only take a QWidget parent and this is a QObject, so the menu has no parent and
    // the destructor deletes it.
    menu_ = new QMenu;
    QAction* open = menu_->addAction(text::qs(text::TrayOpen));
    open->setObjectName(QString::number(id::CmdTrayOpen));
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    menu_->setDefaultAction(open);
    menu_->addSeparator();
    QAction* exit = menu_->addAction(text::qs(text::TrayExit));
    exit->setObjectName(QString::number(id::CmdExit));
    connect(open, &QAction::triggered, this, &TrayIcon::openRequested);
    connect(exit, &QAction::triggered, this, &TrayIcon::exitRequested);

    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Parented to this, so it goes with the object; available() tests this pointer, which stays
    // null when the check above returns.
    icon_ = new QSystemTrayIcon(appIcon(), this);
    icon_->setToolTip(tip_);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
    icon_->show();
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT openRequested();
}

TrayIcon::~TrayIcon()
{
    if (icon_)
        icon_->hide();
    delete menu_;
}

void TrayIcon::setTip(const QString& text)
{
    tip_ = text;
    if (icon_)
        icon_->setToolTip(text);
}

QString TrayIcon::tip() const { return tip_; }

}  // namespace dw::ui
