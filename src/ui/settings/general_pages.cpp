/*
 * Builds two settings pages, Appearance and General, on the CSAPrefsSubDlg base. Each page's
 * buildControls creates widgets from its public value fields, and commit later reads the widgets
 * back into those same fields, so commit needs buildControls to have run first. The colour rows
 * come from one table of picker id, label and member pointer, and a row's table index is also its
 * grid row and its slot in pickers_. The General page holds check boxes, a three-way priority
 * slider and a pair of security radio buttons, one of which enables the recycle-bin box.
 */
#include "ui/settings/general_pages.h"

#include "ui/controls/colour_picker.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/settings/page_parts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace dw::ui {

namespace {

// The member pointer lets one loop both read and write any of the colours.
struct ColourRow {
    int id;
    const char* label;
    Colour ListAppearance::*field;
};

// There are eight rows, matching the size of pickers_. Table order sets both the display order and
// the index that commit uses.
const ColourRow kColourRows[] = {
    {id::BkColorPicker, text::BkColorLabel, &ListAppearance::bkColor},
    {id::DefaultColorPicker, text::DefaultColorLabel, &ListAppearance::defaultColor},
    {id::DuplicatesColorPicker, text::DuplicatesColorLabel, &ListAppearance::duplicatesColor},
    {id::SysColorPicker, text::SysColorLabel, &ListAppearance::sysColor},
    {id::HiddenColorPicker, text::HiddenColorLabel, &ListAppearance::hiddenColor},
    {id::ReadOnlyColorPicker, text::ReadOnlyColorLabel, &ListAppearance::readOnlyColor},
    {id::ArchiveColorPicker, text::ArchiveColorLabel, &ListAppearance::archiveColor},
    {id::CompressedColorPicker, text::CompressedColorLabel, &ListAppearance::compressedColor},
};

// The colour a new user has for the field, as the settings give it when
// missing: the theme marker for the colours that follow the theme.
Colour defaultFor(Colour ListAppearance::*field) { return ListAppearance{}.*field; }

// The margin is used both for the page layout and in widthNeeded, so the measured width matches
// the built page.
constexpr int kPageMargin = 6;

QVBoxLayout* pageColumn(QWidget* window)
{
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    return column;
}

// A multi-line note under a radio button, lined up with the button's text.
QLabel* noteUnder(const char* text, QWidget* parent)
{
    auto* note = new QLabel(text::qs(text), parent);
    // The indent is the radio indicator width plus its label spacing, so the note's left edge
    // lines up with the button's text.
    const int indent = parent->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       parent->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    note->setContentsMargins(indent, 0, 0, 0);
    return note;
}

}  // namespace

AppearancePage::AppearancePage() : CSAPrefsSubDlg(id::AppearancePage) {}

void AppearancePage::buildControls(QWidget* window)
{
    QVBoxLayout* column = pageColumn(window);
    auto* group = new QGroupBox(text::qs(text::ListColours), window);
    auto* grid = new QGridLayout(group);
    // i indexes the table, the grid row and pickers_ at once, and commit relies on the same index.
    for (std::size_t i = 0; i < std::size(kColourRows); ++i) {
        const ColourRow& row = kColourRows[i];
        auto* picker = withId(new CColourPicker(group), row.id);
        picker->setColour(appearance.*row.field);
        auto* label = new QLabel(text::qs(row.label), group);
        label->setBuddy(picker);
        grid->addWidget(label, static_cast<int>(i), 0);
        grid->addWidget(picker, static_cast<int>(i), 1);
        pickers_[i] = picker;
    }
    // The empty third column takes the spare width, so labels and pickers stay at natural size on
    // the left.
    grid->setColumnStretch(2, 1);
    column->addWidget(group);
    autoArrange_ = withId(new QCheckBox(text::qs(text::AutoArrange), window), id::AutoArrangeBox);
    autoArrange_->setChecked(appearance.autoArrange);
    column->addWidget(autoArrange_);
    column->addStretch(1);
}

// Colours are written back through the table. A picker left on kDefaultColour stores the field's
// value from a default-constructed ListAppearance instead of the marker itself.
void AppearancePage::commit()
{
    for (std::size_t i = 0; i < std::size(kColourRows); ++i) {
        // The read assumes pickers_ was filled by buildControls.
        const Colour chosen = pickers_[i]->colour();
        appearance.*kColourRows[i].field =
            chosen == kDefaultColour ? defaultFor(kColourRows[i].field) : chosen;
    }
    appearance.autoArrange = autoArrange_->isChecked();
}

GeneralPage::GeneralPage() : CSAPrefsSubDlg(id::GeneralPage) {}

// Throwaway check boxes are measured in the given font with sizeHint. The widest one plus the
// margins on both sides is the page width, so a widest box of 400 pixels asks for 412.
int GeneralPage::widthNeeded(const QFont& font) const
{
    // These check boxes carry the longest lines of all pages.
    int widest = 0;
    // Only these two labels are measured.
    for (const char* line : {text::SystemDelete, text::SearchHidden}) {
        QCheckBox probe(text::qs(line));
        probe.setFont(font);
        widest = std::max(widest, probe.sizeHint().width());
    }
    return widest + 2 * kPageMargin;
}

void GeneralPage::buildControls(QWidget* window)
{
    QVBoxLayout* column = pageColumn(window);
    systemDelete_ = withId(new QCheckBox(text::qs(text::SystemDelete), window), id::SystemDeleteBox);
    systemDelete_->setChecked(useSystemDiskOperations);
    recycleBin_ = withId(new QCheckBox(text::qs(text::RecycleBin), window), id::RecycleBinBox);
    recycleBin_->setChecked(removeToRecycleBin);
    column->addWidget(systemDelete_);
    column->addWidget(recycleBin_);
    searchHidden_ = withId(new QCheckBox(text::qs(text::SearchHidden), window), id::SearchHiddenBox);
    searchHidden_->setChecked(searchHidden);
    column->addWidget(searchHidden_);
    useCache_ = withId(new QCheckBox(text::qs(text::UseCache), window), id::UseCacheBox);
    useCache_->setChecked(useCache);
    // The page has no room for a note under it: it is the box's tooltip.
    useCache_->setToolTip(text::qs(text::UseCacheNote));
    column->addWidget(useCache_);
    column->addSpacing(4);
    column->addWidget(new QLabel(text::qs(text::Priority), window));
    // The slider's value is stored unchanged as priority in commit.
    priority_ = addThreeWaySlider(column, id::PrioritySlider, priority, text::PriorityLow, text::PriorityNormal,
                                  text::PriorityHigh);
    column->addSpacing(4);

    auto* group = new QGroupBox(text::qs(text::SecurityGroup), window);
    auto* levels = new QVBoxLayout(group);
    high_ = withId(new QRadioButton(text::qs(text::SecurityHigh), group), id::SecurityHighRadio);
    auto* low = withId(new QRadioButton(text::qs(text::SecurityLow), group), id::SecurityLowRadio);
    levels->addWidget(high_);
    levels->addWidget(noteUnder(text::SecurityHighNote, group));
    levels->addWidget(low);
    levels->addWidget(noteUnder(text::SecurityLowNote, group));
    (securityLevel == 1 ? high_ : low)->setChecked(true);
    column->addWidget(group);
    column->addStretch(1);

    // The recycle-bin box is usable only while the system-delete box is checked. The lambda runs
    // once now, so the first state matches the loaded values.
    auto applyEnabling = [this] { recycleBin_->setEnabled(systemDelete_->isChecked()); };
    // The clicked signal fires on user action, not on setChecked. The window is the context
    // object, so the connection ends with the window.
    QObject::connect(systemDelete_, &QCheckBox::clicked, window, applyEnabling);
    applyEnabling();
}

void GeneralPage::commit()
{
    useSystemDiskOperations = systemDelete_->isChecked();
    // The recycle-bin value is stored even while the box is disabled, so it keeps its own state.
    removeToRecycleBin = recycleBin_->isChecked();
    priority = priority_->value();
    // The high button stores 1; anything else stores 0.
    securityLevel = high_->isChecked() ? 1 : 0;
    useCache = useCache_->isChecked();
    searchHidden = searchHidden_->isChecked();
}

}  // namespace dw::ui
