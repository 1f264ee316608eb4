/*
 * Answers the engine's operation questions with Qt message boxes and a folder chooser, and gives
 * the engine a Progress that shows a PumpedProgressDialog. Every question is parented by
 * questionParent(), so it lands on the progress window while one is open. chooseFolder() records
 * whether the operation copies or moves, and askReplace() later reads that to caption its box, so
 * it must run before any replace question. progress() creates one PumpedProgress on first call and
 * returns the same object afterwards; its dialog lives only between show() and hide().
 */
#include "ui/results/gui_prompts.h"

#include "engine/operations/operation_texts.h"
#include "engine/texts.h"
#include "ui/controls/folder_chooser_dialog.h"
#include "ui/controls/ui_texts.h"
#include "ui/search/pumped_progress_dialog.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace dw::ui {

namespace {

struct Button {
    const char* label;
    QMessageBox::ButtonRole role;
};

// A message box with our own buttons; returns the index of the one clicked,
// or `escape` when the box was closed any other way.
int ask(QWidget* parent, QMessageBox::Icon icon, const char* caption, const QString& message,
        std::initializer_list<Button> buttons, int defaultIndex, int escape)
{
    // The box starts with no standard buttons; the ones added below are indexed in the order
    // `buttons` lists them.
    QMessageBox box(icon, QString::fromUtf8(caption), message, QMessageBox::NoButton, parent);
    std::vector<QPushButton*> made;
    for (const Button& button : buttons)
        made.push_back(box.addButton(text::qs(button.label), button.role));
    // Both `defaultIndex` and `escape` must name a button in `buttons`; neither is checked here.
    box.setDefaultButton(made[static_cast<std::size_t>(defaultIndex)]);
    box.setEscapeButton(made[static_cast<std::size_t>(escape)]);
    box.exec();
    // clickedButton() may match none of ours, for example when the box is closed another way; that
    // case returns `escape`.
    auto clicked = std::find(made.begin(), made.end(), box.clickedButton());
    return clicked == made.end() ? escape : static_cast<int>(clicked - made.begin());
}

// `text` for a message box, each size kept on one line: a wrapped "3.344"
// above its "MB" reads as two numbers.
QString withWholeSizes(const std::string& text)
{
    static const QRegularExpression size(QStringLiteral("(\\d) (KB|MB|GB|TB|PB|EB|байта|байт)"));
    return QString::fromStdString(text).replace(size, QStringLiteral("\\1\u00A0\\2"));
}

bool askYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& message, bool yesIsDefault)
{
    // Yes is index 0 and No is index 1. No doubles as the escape answer, so closing the box counts
    // as No.
    return ask(parent, icon, dw::text::DeleteCaption, message,
               {{text::YesButton, QMessageBox::YesRole}, {text::NoButton, QMessageBox::NoRole}},
               yesIsDefault ? 0 : 1, 1) == 0;
}

QString withPath(const char* format, const std::string& path)
{
    // Every "%s" in the format is replaced with the path, decoded from its file-system bytes by
    // QFile::decodeName.
    return QString::fromUtf8(format).replace(QLatin1String("%s"), QFile::decodeName(path.c_str()));
}

}  // namespace

// The engine's progress as a PumpedProgressDialog that exists from show() to
// hide(). The engine steps only an atomic, so the bar catches up whenever a
// text arrives; each text runs the event loop once and brings Cancel back.
class GuiPrompts::PumpedProgress : public dw::Progress {
public:
    explicit PumpedProgress(QWidget* owner) : owner_(owner) {}

    // The title is read only when show() first creates the dialog, so a change while it is open is
    // not shown.
    void setTitle(const std::string& text) override { title_ = text; }
    void setPhase(const std::string& text) override
    {
        phase_ = text;
        forward(text);
    }
    // An empty folder text falls back to the current phase, so the line never goes blank.
    void setFolder(const std::string& text) override { forward(text.empty() ? phase_ : text); }
    void show() override
    {
        // A second show() keeps the dialog already open and only refreshes its range and text.
        if (!dialog_)
            dialog_ =
                std::make_unique<PumpedProgressDialog>(owner_, QString::fromStdString(title_));
        setDialogRange();
        forward(phase_);
    }
    // Destroying the dialog makes forward() drop texts until the next show().
    void hide() override { dialog_.reset(); }

    PumpedProgressDialog* dialog() const { return dialog_.get(); }

protected:
    // The range is remembered so a dialog created later in show() still gets it.
    void rangeChanged(std::uint64_t lower, std::uint64_t upper) override
    {
        lower_ = lower;
        upper_ = upper;
        setDialogRange();
    }

private:
    void setDialogRange()
    {
        if (dialog_)
            dialog_->progress().setRange(lower_, upper_);
    }
    void forward(const std::string& text)
    {
        if (!dialog_)
            return;
        dw::Progress& shown = dialog_->progress();
        // The engine steps only the atomic position, so the bar jumps to the current count at each
        // text.
        shown.setPosition(position.load(std::memory_order_relaxed));
        shown.setFolder(text);
        if (shown.cancelled()) {
            // The dialog's flag is reset after being passed on through requestCancel(), so the
            // next Cancel click registers anew.
            shown.cancel.store(false, std::memory_order_relaxed);
            requestCancel();
        }
    }

    QWidget* owner_;
    std::unique_ptr<PumpedProgressDialog> dialog_;
    std::string title_;
    std::string phase_;
    std::uint64_t lower_ = 0;
    std::uint64_t upper_ = 0;
};

GuiPrompts::GuiPrompts(QWidget* window, SettingsStore& recentFolders, DeleteStyle style)
    : window_(window), recentFolders_(recentFolders), style_(style)
{
}

GuiPrompts::~GuiPrompts() = default;

PumpedProgressDialog* GuiPrompts::progressWindow() const
{
    // Null when no progress object exists yet or its dialog is hidden.
    return progress_ ? progress_->dialog() : nullptr;
}

QWidget* GuiPrompts::questionParent() const
{
    // The progress window disables the main window, and with it every box
    // the main window would own.
    if (PumpedProgressDialog* open = progressWindow())
        return open;
    return window_;
}

bool GuiPrompts::confirmPermanentDelete(std::size_t count, std::uint64_t bytes)
{
    const QString message = withWholeSizes(permanentDeleteQuestion(count, bytes));
    // In the Own style Yes is the default button. Otherwise Delete and Cancel are shown with
    // Cancel as the default.
    if (style_ == DeleteStyle::Own)
        return askYesNo(questionParent(), QMessageBox::Question, message, true);
    // Nothing can be brought back, so Enter keeps the files.
    return ask(questionParent(), QMessageBox::Warning, dw::text::DeleteCaption, message,
               {{text::Delete, QMessageBox::DestructiveRole},
                {text::Cancel, QMessageBox::RejectRole}},
               1, 1) == 0;
}

bool GuiPrompts::confirmMoveToTrash(std::size_t count, std::uint64_t bytes)
{
    return ask(questionParent(), QMessageBox::Question, dw::text::DeleteCaption,
               withWholeSizes(moveToTrashQuestion(count, bytes)),
               {{text::MoveToTrashButton, QMessageBox::AcceptRole},
                {text::Cancel, QMessageBox::RejectRole}},
               0, 1) == 0;
}

void GuiPrompts::reportFinished(const std::string& text, bool warning)
{
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromUtf8(dw::text::ProgramName), withWholeSizes(text), QMessageBox::Ok,
                    questionParent());
    box.exec();
}

bool GuiPrompts::confirmDeleteAllCopies()
{
    return askYesNo(questionParent(), QMessageBox::Warning,
                    QString::fromUtf8(dw::text::DeleteAllCopies), false);
}

OperationPrompts::NoTrash GuiPrompts::askDeleteWithoutTrash(const std::string& path)
{
    // The answers follow the button order below: Skip is the default (1), and Cancel (4) is
    // returned on escape.
    static constexpr NoTrash kAnswers[] = {NoTrash::Delete, NoTrash::Skip, NoTrash::DeleteAll,
                                           NoTrash::SkipAll, NoTrash::Cancel};
    const int answer =
        ask(questionParent(), QMessageBox::Warning, dw::text::DeleteCaption,
            withPath(dw::text::NoTrashQuestion, path),
            {{text::Delete, QMessageBox::DestructiveRole},
             {text::SkipButton, QMessageBox::ActionRole},
             {text::DeleteAllButton, QMessageBox::DestructiveRole},
             {text::SkipAllButton, QMessageBox::ActionRole},
             {text::Cancel, QMessageBox::RejectRole}},
            1, 4);
    return kAnswers[answer];
}

OperationPrompts::Conflict GuiPrompts::askReplace(const std::string& source,
                                                  const std::string& target)
{
    (void)source;
    // Same order as the buttons: Replace, Skip, Replace all, Skip all, Cancel.
    static constexpr Conflict kAnswers[] = {Conflict::Replace, Conflict::Skip, Conflict::ReplaceAll,
                                            Conflict::SkipAll, Conflict::Cancel};
    // transfer_ holds whatever the last chooseFolder() call set.
    const char* caption =
        transfer_ == Transfer::Move ? dw::text::MoveCaption : dw::text::CopyCaption;
    // Enter skips: the file already there is never lost by a slip.
    const int answer = ask(questionParent(), QMessageBox::Question, caption,
                           withPath(dw::text::ReplaceQuestion, target),
                           {{text::ReplaceButton, QMessageBox::ActionRole},
                            {text::SkipButton, QMessageBox::ActionRole},
                            {text::ReplaceAllButton, QMessageBox::ActionRole},
                            {text::SkipAllButton, QMessageBox::ActionRole},
                            {text::Cancel, QMessageBox::RejectRole}},
                           1, 4);
    return kAnswers[answer];
}

std::optional<std::string> GuiPrompts::chooseFolder(Transfer transfer)
{
    transfer_ = transfer;
    FolderChooserDialog chooser(recentFolders_, window_);
    // A cancelled chooser and an empty path both mean no destination.
    if (chooser.exec() != QDialog::Accepted || chooser.resultPath().isEmpty())
        return std::nullopt;
    // The chosen path goes back to the file-system bytes the engine works with.
    return QFile::encodeName(chooser.resultPath()).toStdString();
}

dw::Progress& GuiPrompts::progress()
{
    // Created once with window_ as owner of its dialogs and reused afterwards, so title, phase and
    // range persist between operations until reset.
    if (!progress_)
        progress_ = std::make_unique<PumpedProgress>(window_);
    return *progress_;
}

}  // namespace dw::ui
