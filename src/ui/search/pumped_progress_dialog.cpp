/*
 * Shows progress for work that runs on the GUI thread itself. The engine reports through an
 * EngineSide, which, once the pump interval has passed, writes the text and position and spins the
 * event loop so clicks and keys still reach the window. Cancel, Escape and closing only set a
 * flag; pump() returns and clears it, and EngineSide passes it on as the engine's cancel request.
 * The owner stays disabled from construction until destruction.
 */
#include "ui/search/pumped_progress_dialog.h"

#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dw::ui {

class PumpedProgressDialog::EngineSide : public dw::Progress {
public:
    explicit EngineSide(PumpedProgressDialog* dialog) : dialog_(dialog) {}
    void setPhase(const std::string& text) override { show(text); }
    void setFolder(const std::string& text) override { show(text); }

protected:
    void rangeChanged(std::uint64_t lower, std::uint64_t upper) override
    {
        // The bar works in int, so bounds above INT32_MAX are clamped: a range of 0 to 5000000000
        // becomes 0 to 2147483647, and positions beyond it show a full bar.
        dialog_->setRange(static_cast<int>(std::min<std::uint64_t>(lower, INT32_MAX)),
                          static_cast<int>(std::min<std::uint64_t>(upper, INT32_MAX)));
    }

private:
    void show(const std::string& text)
    {
        // Calls between pumps are dropped, so a fast walk does not spend its time laying out text
        // and processing events.
        if (!dialog_->duePump())
            return;
        dialog_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        dialog_->bar_->setValue(static_cast<int>(std::min<std::uint64_t>(position.load(), INT32_MAX)));
        // pump() clears the flag it reads, so each click, Escape or close becomes one cancel
        // request.
        if (dialog_->pump())
            requestCancel();
    }
    PumpedProgressDialog* dialog_;
};

PumpedProgressDialog::PumpedProgressDialog(QWidget* owner, const QString& title)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint), engine_(std::make_unique<EngineSide>(this)),
      owner_(owner)
{
    withId(this, id::PumpedProgressDialog);
    setWindowTitle(title);
    DialogUnits du(font());
    text_ = withId(new QLabel(this), id::PumpedText);
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(du.x(200));
    bar_ = withId(new QProgressBar(this), id::ProgressBar);
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    auto* cancel = withId(new QPushButton(text::qs(text::Cancel), this), id::Cancel);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    if (owner_)
        owner_->setEnabled(false);
    // The dialog is re-enabled after its owner is disabled, so its Cancel stays usable.
    setEnabled(true);
    show();
    // The first pump paints the window before any work starts.
    pump();
}

PumpedProgressDialog::~PumpedProgressDialog()
{
    if (owner_)
        owner_->setEnabled(true);
}

dw::Progress& PumpedProgressDialog::progress() { return *engine_; }

void PumpedProgressDialog::setRange(int lower, int upper)
{
    bar_->setRange(lower, upper);
    bar_->setValue(lower);
}

void PumpedProgressDialog::setText(const QString& text)
{
    text_->setText(text_->fontMetrics().elidedText(text, Qt::ElideMiddle, text_->width()));
}

void PumpedProgressDialog::stepPumped()
{
    pump();
    bar_->setValue(bar_->value() + 1);
}

bool PumpedProgressDialog::duePump()
{
    // An interval of zero or less pumps on every call.
    if (pumpInterval_ <= 0)
        return true;
    // A timer not yet started lets the first call through.
    if (sincePump_.isValid() && sincePump_.elapsed() < pumpInterval_)
        return false;
    sincePump_.start();
    return true;
}

bool PumpedProgressDialog::pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    bool cancelled = cancelRequested_;
    cancelRequested_ = false;
    return cancelled;
}

void PumpedProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelRequested_ = true;
        return;
    }
    QDialog::keyPressEvent(event);
}

void PumpedProgressDialog::closeEvent(QCloseEvent* event)
{
    cancelRequested_ = true;
    event->ignore();
}

}  // namespace dw::ui
