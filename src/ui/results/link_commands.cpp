// The duplicates list's link commands: marked copies replaced by hard links
// to the kept copy of their group, or made to share its data blocks.
#include "ui/results/list_commands.h"

#include "engine/operations/copy_links.h"
#include "engine/texts.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/results/results_model.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace dw::ui {

namespace {

// The same caption titles the question, the warning about every copy being marked and the final
// report, so all three boxes of one command carry one name.
const char* captionOf(LinkMethod method)
{
    return method == LinkMethod::HardLink ? text::HardLinkCommand : text::ShareDataCommand;
}

// The question with the operation's own button and Cancel; Cancel is the default.
bool confirmLinks(QWidget* parent, LinkMethod method, const LinkPlan& plan)
{
    // No standard buttons are given here: the box gets just the two added below, with the question
    // text built from the plan's row count and the bytes it would free.
    QMessageBox box(QMessageBox::Question, text::qs(captionOf(method)),
                    QString::fromStdString(linkQuestion(method, plan.rows.size(), plan.bytesToFree)),
                    QMessageBox::NoButton, parent);
    QPushButton* act = box.addButton(
        text::qs(method == LinkMethod::HardLink ? text::HardLinkAnswer : text::ShareDataAnswer),
        QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(text::qs(text::Cancel), QMessageBox::RejectRole);
    // Cancel as both default and escape button means Enter and Escape decline, so linking needs a
    // deliberate click on the act button.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Any way of closing other than clicking the act button, Escape included, returns false.
    return box.clickedButton() == act;
}

// The done text comes first; when files were left unlinked, a title follows and then one line per
// file, made of its reason and its path. With nothing left the report is the done text alone.
void showLinkReport(QWidget* parent, LinkMethod method, const LinkReport& report)
{
    QString lines = QString::fromStdString(linkDoneText(method, report));
    if (!report.left.empty()) {
        lines += QLatin1Char('\n') + QString::fromUtf8(dw::text::LinksLeftTitle);
        for (const LinkLeft& left : report.left)
            lines += QLatin1Char('\n') + QString::fromUtf8(whyLeftText(left.why)) +
                     QString::fromStdString(left.path);
    }
    QMessageBox::information(parent, text::qs(captionOf(method)), lines);
}

}  // namespace

// Both commands share the link icon as fallback; the refresh at the end sets their enabled state
// and tooltip for the marks as they are now.
void ResultsListCtrl::createLinkCommands()
{
    QAction* hard = addCommand(id::CmdHardLink, text::HardLinkCommand, {"insert-link", "emblem-symbolic-link"},
                               QStyle::SP_FileLinkIcon);
    connect(hard, &QAction::triggered, this, &ResultsListCtrl::hardLinkChecked);
    QAction* share = addCommand(id::CmdShareData, text::ShareDataCommand, {"merge", "insert-link"},
                                QStyle::SP_FileLinkIcon);
    connect(share, &QAction::triggered, this, &ResultsListCtrl::shareDataChecked);
    refreshLinkCommands();
}

void ResultsListCtrl::refreshLinkCommands()
{
    // Each pass handles one command and the method it runs, so both tooltips follow the same
    // rules.
    for (const auto& [commandId, method] : {std::pair{id::CmdHardLink, LinkMethod::HardLink},
                                            std::pair{id::CmdShareData, LinkMethod::SharedData}}) {
        QAction* action = command(commandId);
        // The commands exist only in a duplicates list, so in any other list this returns on the
        // first pass.
        if (!action)
            return;
        const ResultList& list = model_->list();
        // With no marks the engine is not asked at all: the answer is NothingToLink.
        const LinkAvailability availability = list.checkedCount() == 0
                                                  ? LinkAvailability::NothingToLink
                                                  : linkAvailability(list, method);
        const char* tip = method == LinkMethod::HardLink ? text::HardLinkTip : text::ShareDataTip;
        // A disabled command says why in its tooltip; an availability not named below keeps the
        // command's own tip.
        if (availability == LinkAvailability::NothingToLink)
            tip = text::NothingToLinkTip;
        else if (availability == LinkAvailability::NoHardLinks)
            tip = text::NoHardLinksTip;
        else if (availability == LinkAvailability::NoSharedData)
            tip = text::NoSharedDataTip;
        action->setEnabled(availability == LinkAvailability::Available);
        action->setToolTip(text::qs(tip));
    }
}

void ResultsListCtrl::hardLinkChecked() { linkChecked(LinkMethod::HardLink); }

void ResultsListCtrl::shareDataChecked() { linkChecked(LinkMethod::SharedData); }

void ResultsListCtrl::linkChecked(LinkMethod method)
{
    // An empty plan with groups left without a kept copy means every copy of those groups is
    // marked, which earns a warning; any other empty plan ends silently.
    const LinkPlan plan = planLinks(model_->list(), method);
    if (plan.rows.empty()) {
        if (!plan.withoutKeptCopy.empty())
            QMessageBox::warning(window(), text::qs(captionOf(method)), text::qs(text::EveryCopyMarked));
        return;
    }
    if (!confirmLinks(window(), method, plan))
        return;
    LinkReport report;
    // No report pointer is passed, so runOperation shows no summary of its own; the link report is
    // shown below once the rows are settled.
    runOperation(false, [&](FileOperations&, OperationPrompts& prompts, ResultList& list) {
        Progress& progress = prompts.progress();
        // Title and phase both get the command's caption, since linking has one phase.
        progress.setTitle(method == LinkMethod::HardLink ? dw::text::HardLinkCaption
                                                         : dw::text::ShareDataCaption);
        progress.setPhase(method == LinkMethod::HardLink ? dw::text::HardLinkCaption
                                                         : dw::text::ShareDataCaption);
        report = linkCopies(list, method, progress);
    });
    showLinkReport(window(), method, report);
}

}  // namespace dw::ui
