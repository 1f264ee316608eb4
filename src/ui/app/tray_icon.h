#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

namespace dw::ui {

// The notification-area icon: tooltip, the menu "Открыть" (default, bold) /
// "Выход", and a double click that opens the window. Where the desktop has
// no notification area it does nothing and available() is false.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    bool available() const { return icon_ != nullptr; }
    void setTip(const QString& text);
    QString tip() const;
    QMenu* menu() const { return menu_; }
    // What a click on the icon does: a double click opens the window; a
    // single click does nothing (the menu is on the right button).
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

Q_SIGNALS:
    void openRequested();
    void exitRequested();

private:
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QString tip_;
};

}  // namespace dw::ui
