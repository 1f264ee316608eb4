/*
 * Shows the statistics of one finished search in a dialog of read-only fields. There is one field
 * for each result kind, holding its row count and size on disk, then fields for the analysed
 * amount and the elapsed time. Three more fields appear only when their counts are above zero. A
 * cancelled search gets a wrapping note above the form. Every widget is tagged through withId so
 * it can be found by its id.
 */
#include "ui/search/statistics_dialog.h"

#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dw::ui {

StatisticsDialog::StatisticsDialog(const dw::SearchStatistics& stats, QWidget* parent) : QDialog(parent)
{
    withId(this, id::StatisticsDialog);
    setWindowTitle(text::qs(text::Statistics));
    auto* form = new QFormLayout;
    // Each field is a read-only line edit in a form row. Its id is set before the text is cleaned,
    // so the id always lands on the edit that is shown.
    auto field = [&](int fieldId, const char* label, const std::string& value) {
        auto* edit = withId(new QLineEdit(QString::fromStdString(value), this), fieldId);
        edit->setReadOnly(true);
        // The line holds a tab between count and size; show it as spaces.
        edit->setText(edit->text().replace(QLatin1Char('\t'), QStringLiteral("   ")));
        // The minimum width is the advance of the cleaned text in the edit's own font plus 24
        // pixels, so the whole line shows without scrolling; a text 180 pixels wide gives a 204
        // pixel minimum.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->text()) + 24);
        form->addRow(text::qs(label), edit);
    };
    auto line = [&](dw::ResultKind kind) {
        // The enum value is used as an index into the per-kind arrays rows and sizeOnDisk, so the
        // order of ResultKind must match how those arrays are filled.
        auto k = static_cast<std::size_t>(kind);
        return dw::statisticsLine(stats.rows[k], stats.sizeOnDisk[k]);
    };
    field(id::StatDuplicates, text::StatDuplicates, line(dw::ResultKind::Duplicates));
    field(id::StatBySize, text::StatBySize, line(dw::ResultKind::BySize));
    field(id::StatByMask, text::StatByMask, line(dw::ResultKind::ByMask));
    field(id::StatOld, text::StatOld, line(dw::ResultKind::Old));
    field(id::StatAnalysed, text::StatAnalysed, dw::analysedText(stats.analysed));
    // elapsedText takes whole seconds as an unsigned 64-bit value, hence the cast of
    // stats.seconds.
    field(id::StatTime, text::StatTime, dw::elapsedText(static_cast<std::uint64_t>(stats.seconds)));
    // What the search could not look at, or did not show, when there was any.
    if (stats.skipped > 0)
        field(id::StatUnreadable, text::StatUnreadable, std::to_string(stats.skipped));
    if (stats.protectedLeftOut > 0)
        field(id::StatProtected, text::StatProtected, std::to_string(stats.protectedLeftOut));
    if (stats.earlierProofGroups > 0)
        field(id::StatEarlierProofs, text::StatEarlierProofs, std::to_string(stats.earlierProofGroups));

    // The box has only OK, and it closes the dialog as accepted.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    withId(buttons->button(QDialogButtonBox::Ok), id::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The layout is installed on the dialog. Its order is the optional cancel note, then the form,
    // then the button box.
    auto* layout = new QVBoxLayout(this);
    // Zeros after a stop are not what the folders hold: the dialog says so first.
    if (stats.cancelled) {
        auto* cancelled = withId(new QLabel(text::qs(text::StatCancelled), this), id::StatCancelled);
        cancelled->setWordWrap(true);
        layout->addWidget(cancelled);
    }
    layout->addLayout(form);
    layout->addWidget(buttons);
}

}  // namespace dw::ui
