/*
 * Builds a page that shows the operating system text, the processor's name with its measured
 * clock, and figures for one fixed drive chosen in a combo box. The drive list is read once in the
 * constructor, and combo index i always stands for drives_[i]. The clock is measured on a worker
 * thread that starts on the first show. The worker hands its text back to the GUI thread through a
 * queued call, and the destructor sets the cancel flag the measurement reads, then joins the
 * worker, so the thread never outlives the page it captures.
 */
#include "ui/tools/system_info_page.h"

#include "engine/texts.h"
#include "engine/tools/os_version.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace dw::ui {

namespace {

// Each value label carries an id so that showDrive and clearDriveFields can find it again with
// findById. Its text is selectable so that the user can copy a figure.
QLabel* valueLabel(QWidget* parent, int id)
{
    auto* label = withId(new QLabel(parent), id);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The processor's name and speed text, joined by one space.
QString processorLine(const ProcessorInfo& info)
{
    return QString::fromStdString(info.name + " " + info.speedText);
}

}  // namespace

SystemInfoPage::SystemInfoPage(QWidget* parent) : QWidget(parent)
{
    withId(this, id::SystemInfoPage);
    auto* layout = new QVBoxLayout(this);
    auto* system = new QGridLayout;
    system->setColumnStretch(1, 1);
    system->addWidget(new QLabel(text::qs(dw::text::OsLabel), this), 0, 0);
    QLabel* os = valueLabel(this, id::OsText);
    os->setText(QString::fromStdString(operatingSystemText()));
    os->setWordWrap(true);
    system->addWidget(os, 0, 1);
    system->addWidget(new QLabel(text::qs(dw::text::ProcessorLabel), this), 1, 0);
    processor_ = valueLabel(this, id::ProcessorText);
    processor_->setWordWrap(true);
    system->addWidget(processor_, 1, 1);
    layout->addLayout(system);

    auto* group = new QGroupBox(text::qs(text::DrivesGroup), this);
    auto* drives = new QGridLayout(group);
    combo_ = withId(new QComboBox(group), id::DriveCombo);
    drives->addWidget(combo_, 0, 0, 1, 3, Qt::AlignLeft);
    struct Row {
        const char* caption;
        int left;
        int right;  // 0: one value only
    };
    const Row rows[] = {
        {dw::text::UsedLabel, id::UsedGrouped, id::UsedScaled},
        {dw::text::FreeLabel, id::FreeGrouped, id::FreeScaled},
        {dw::text::CapacityLabel, id::CapacityGrouped, id::CapacityScaled},
        {dw::text::SectorsPerClusterLabel, id::SectorsPerCluster, 0},
        {dw::text::BytesPerSectorLabel, id::BytesPerSector, 0},
        {dw::text::FreeClustersLabel, id::FreeClusters, 0},
        {dw::text::ClusterSizeLabel, id::ClusterSize, 0},
    };
    int line = 1;
    for (const Row& row : rows) {
        drives->addWidget(new QLabel(text::qs(row.caption), group), line, 0);
        QLabel* left = valueLabel(group, row.left);
        left->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        drives->addWidget(left, line, 1);
        if (row.right) {
            QLabel* right = valueLabel(group, row.right);
            right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            drives->addWidget(right, line, 2);
        }
        ++line;
    }
    // The two value columns are kept at least as wide as sample texts, a fifteen-digit grouped
    // byte count and a scaled size, so that they do not jump when another drive is chosen. Column
    // 3 takes any extra width, which keeps the values next to their captions.
    drives->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("000 000 000 000 000 байт")));
    drives->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("0000.00  байт")));
    drives->setColumnStretch(3, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    // The first drive is filled by a direct call here. The connect comes afterwards, and activated
    // only fires on user choices in any case.
    fillDrives();
    connect(combo_, qOverload<int>(&QComboBox::activated), this, &SystemInfoPage::showDrive);
    // Only a placeholder: the name and the measurement arrive in startMeasurement on the first
    // show.
    processor_->setText(text::qs(text::Measuring));
}

// The worker captures this, so it must be joined before the members go. The cancel flag is passed
// into measureThisProcessorClock, which lets a long measurement end early instead of holding up
// the destructor.
SystemInfoPage::~SystemInfoPage()
{
    cancel_.store(true, std::memory_order_relaxed);
    if (worker_.joinable())
        worker_.join();
}

void SystemInfoPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startMeasurement();
}

// showEvent runs on every show, but the measurement runs once. The guard also keeps worker_ from
// being assigned while a joinable thread is still in it, which would call std::terminate.
void SystemInfoPage::startMeasurement()
{
    if (started_)
        return;
    started_ = true;
    // Identification is quick and done on the GUI thread, so the name shows at once next to the
    // placeholder. The info is copied into the worker, and the lambda is mutable so that the
    // measurement can fill that copy in.
    ProcessorInfo info = identifyThisProcessor();
    processor_->setText(QString::fromStdString(info.name) + QLatin1Char(' ') + text::qs(text::Measuring));
    worker_ = std::thread([this, info]() mutable {
        measureThisProcessorClock(info, &cancel_);
        // Checked after the measurement so that a page being destroyed does not get a call queued
        // for it.
        if (cancel_.load(std::memory_order_relaxed))
            return;
        const QString line = processorLine(info);
        // Delivered on the GUI thread; dropped if the page is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                // Runs on the GUI thread, where the label may be touched.
                processor_->setText(line);
                Q_EMIT processorMeasured(line);
            },
            Qt::QueuedConnection);
    });
}

// The combo items are added in the order of drives_, and showDrive uses a combo index as an index
// into drives_.
void SystemInfoPage::fillDrives()
{
    drives_ = fixedDrives();
    // The theme's icon where there is one, otherwise the style's standard hard disk icon.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("drive-harddisk"), style()->standardIcon(QStyle::SP_DriveHDIcon));
    for (const FixedDrive& drive : drives_) {
        QString name = QString::fromStdString(drive.mountPoint);
        if (!drive.device.empty())
            name += QStringLiteral(" (%1)").arg(QString::fromStdString(drive.device));
        combo_->addItem(icon, name);
    }
    // Wide enough for the longest name: a mount point or device name is
    // never cut.
    int widest = 0;
    for (int i = 0; i < combo_->count(); ++i)
        widest = std::max(widest, combo_->fontMetrics().horizontalAdvance(combo_->itemText(i)));
    // Measured in widths of 'x', at least 1 so the division cannot be by zero. Example: the widest
    // name takes 130 px and 'x' takes 7 px, so (130 + 6) / 7 = 19, plus 1 gives 20 characters.
    const int perCharacter = std::max(1, combo_->fontMetrics().horizontalAdvance(QLatin1Char('x')));
    combo_->setMinimumContentsLength((widest + perCharacter - 1) / perCharacter + 1);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The first drive ("/") is shown at once.
    showDrive(drives_.empty() ? -1 : 0);
}

// Empties every value label, so that a drive without figures, or no drive at all, never shows
// another drive's numbers.
void SystemInfoPage::clearDriveFields()
{
    for (int field : {id::UsedGrouped, id::UsedScaled, id::FreeGrouped, id::FreeScaled, id::CapacityGrouped,
                      id::CapacityScaled, id::SectorsPerCluster, id::BytesPerSector, id::FreeClusters, id::ClusterSize})
        findById<QLabel>(this, field)->clear();
}

// Called directly from fillDrives (with -1 when there are no drives) and from the combo's
// activated signal. Fields are cleared before the index is checked, so an index outside drives_
// leaves them all empty.
void SystemInfoPage::showDrive(int index)
{
    clearDriveFields();
    if (index < 0 || index >= static_cast<int>(drives_.size()))
        return;
    // Keeps the combo in step when the call did not come from a user choice.
    combo_->setCurrentIndex(index);
    // A file system that cannot be asked leaves its fields empty.
    const std::optional<DriveFigures> figures = driveFigures(drives_[static_cast<std::size_t>(index)]);
    if (!figures)
        return;
    // Puts a text into the value label with the given id.
    auto set = [this](int field, const std::string& value) {
        findById<QLabel>(this, field)->setText(QString::fromStdString(value));
    };
    set(id::UsedGrouped, groupedBytes(figures->used));
    set(id::UsedScaled, scaledBytes(figures->used));
    set(id::FreeGrouped, groupedBytes(figures->free));
    set(id::FreeScaled, scaledBytes(figures->free));
    set(id::CapacityGrouped, groupedBytes(figures->capacity));
    set(id::CapacityScaled, scaledBytes(figures->capacity));
    set(id::SectorsPerCluster, std::to_string(figures->sectorsPerCluster));
    set(id::BytesPerSector, std::to_string(figures->bytesPerSector));
    set(id::FreeClusters, std::to_string(figures->freeClusters));
    set(id::ClusterSize, bytesText(figures->clusterSize));
}

}  // namespace dw::ui
