/*
 * Runs a preferences frame. Pages are registered with addPage and turned into a tree of titles the
 * first time the dialog is shown. Each page is created in a sunken page area the first time it is
 * selected. Picking a tree item queues a switch through showPage. showPage hides the old page,
 * builds or reuses the new one, grows the frame when the page does not fit, and syncs the tree
 * with its signals blocked. OK validates each created page before calling ok on all of them, and
 * Cancel calls cancel on all. records_, items_ and current_ are the state the methods share.
 */
#include "ui/settings/preferences_dialog.h"

#include "ui/app/help_window.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/settings/preferences_caption.h"
#include "ui/settings/prefs_sub_dlg.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

namespace dw::ui {

namespace {

// The page title under the pointer is underlined, as a track-select tree does.
class TrackSelectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Lets the base class fill the option first, then changes the font and text colour only while
    // the item is hovered. The hover state reaches here only because initialise turns on mouse
    // tracking and WA_Hover for the tree.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_MouseOver) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Link));
        }
    }
};

// Item data role that holds the item's index into records_, so a tree selection maps back to its
// page.
constexpr int kRecordRole = Qt::UserRole;

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent), title_(text::qs(text::PreferencesUntitled))
{
    withId(this, id::PreferencesDialog);
    tree_ = withId(new QTreeWidget(this), id::PrefPageTree);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(false);
    caption_ = withId(new PreferencesCaption(this), id::PrefCaption);
    pageArea_ = withId(new QFrame(this), id::PrefPageArea);
    static_cast<QFrame*>(pageArea_)->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    okButton_ = withId(new QPushButton(text::qs(text::Ok), this), id::Ok);
    cancelButton_ = withId(new QPushButton(text::qs(text::Cancel), this), id::Cancel);
    helpButton_ = withId(new QPushButton(text::qs(text::Help), this), id::PrefHelpButton);
    // OK is the default, and no button becomes the default by taking the focus. So plain Enter
    // means OK unless keyPressEvent hands it to a focused button.
    okButton_->setDefault(true);
    for (QPushButton* button : {okButton_, cancelButton_, helpButton_})
        button->setAutoDefault(false);

    connect(okButton_, &QPushButton::clicked, this, &PreferencesDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &PreferencesDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, &PreferencesDialog::openHelp);
    // currentItemChanged also passes the previous item; the lambda keeps only the new one.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { onTreeSelection(item); });
    placeControls();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::placeControls()
{
    // Geometry is in dialog units of the current font; the buttons may outgrow their designed
    // size, and the frame grows to hold them.
    const DialogUnits du(font());
    tree_->setGeometry(du.rect(4, 5, 91, 148));
    caption_->setGeometry(du.rect(98, 5, 249, 12));
    pageArea_->setGeometry(du.rect(98, 18, 249, 209));
    int buttonWidth = du.x(70);
    for (QPushButton* button : {okButton_, cancelButton_, helpButton_})
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    const int buttonHeight = std::max(du.y(14), okButton_->sizeHint().height());
    // The buttons share one width: at least 70 units, or the widest size hint. They are centred
    // under the 91-unit tree. For example, with du.x(4)=8, du.x(91)=182 and a width of 140, left
    // is 8+21=29.
    const int buttonLeft = du.x(4) + (du.x(91) - buttonWidth) / 2;
    int top = du.y(172);
    for (QPushButton* button : {okButton_, cancelButton_, helpButton_}) {
        button->setGeometry(buttonLeft, top, buttonWidth, buttonHeight);
        // Each button steps down by 17 units or by its height plus 3, whichever is larger, so
        // taller buttons do not overlap.
        top += std::max(du.y(17), buttonHeight + du.y(3));
    }
    const QSize designed = du.size(350, 234);
    // The frame keeps its designed size unless the page area's right edge plus a margin, or the
    // bottom of the button stack, needs more.
    setFixedSize(std::max(designed.width(), pageArea_->geometry().right() + du.x(3)),
                 std::max(designed.height(), top));
}

bool PreferencesDialog::addPage(CSAPrefsSubDlg* page, const QString& title, CSAPrefsSubDlg* parentPage)
{
    // Pages can be registered only before the first show. initialise builds the tree once from
    // records_, so a later page would get no item.
    if (initialised_ || !page)
        return false;
    records_.push_back({page, title, parentPage});
    return true;
}

QRect PreferencesDialog::pageRect() const
{
    // Inset by 2 pixels on each side so pages sit inside the frame's sunken border.
    return pageArea_->geometry().adjusted(2, 2, -2, -2);
}

void PreferencesDialog::setVisible(bool visible)
{
    // The tree and the first page are built on the first show, after the caller's addPage calls.
    if (visible && !initialised_)
        initialise();
    QDialog::setVisible(visible);
}

void PreferencesDialog::initialise()
{
    // Set first, so addPage refuses any page from here on.
    initialised_ = true;
    tree_->setMouseTracking(true);
    tree_->viewport()->setAttribute(Qt::WA_Hover);
    tree_->setItemDelegate(new TrackSelectDelegate(tree_));
    setWindowTitle(title_);
    caption_->setConstantText(constantText_);

    // Blocks currentItemChanged while items are inserted; otherwise the first item would queue an
    // onTreeSelection switch on top of the showPage below.
    const QSignalBlocker quiet(tree_);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Record& record = records_[i];
        // A parent page is found only if it was added earlier; otherwise the item goes to the top
        // level.
        auto parent = items_.find(record.parent);
        auto* item = parent != items_.end() ? new QTreeWidgetItem(parent->second) : new QTreeWidgetItem(tree_);
        item->setText(0, record.title);
        item->setData(0, kRecordRole, static_cast<int>(i));
        items_[record.page] = item;
    }
    tree_->expandAll();
    int widest = 0;
    for (const Record& record : records_)
        widest = std::max(widest, record.page->widthNeeded(font()));
    // Widens the page area once for the largest widthNeeded, so the frame starts wide enough for
    // every page's estimate.
    growPageArea(std::max(0, widest - pageRect().width()), 0);
    int start = 0;
    // Starts on startPage_ when it is among the records, otherwise on the first page; with no
    // records, showPage(0) just returns false.
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (startPage_ && records_[i].page == startPage_)
            start = static_cast<int>(i);
    showPage(start);
}

bool PreferencesDialog::showPage(int index)
{
    // The caption is cleared and the current page hidden before the index is checked. An invalid
    // index therefore leaves no page shown and current_ unchanged.
    caption_->setTitle(QString());
    if (current_ >= 0 && current_ < static_cast<int>(records_.size()))
        if (QWidget* shown = records_[static_cast<std::size_t>(current_)].page->window())
            shown->hide();
    if (index < 0 || index >= static_cast<int>(records_.size()))
        return false;
    const Record& record = records_[static_cast<std::size_t>(index)];
    caption_->setTitle(record.title);
    QWidget* window = record.page->window();
    // A page is created on its first display, inside the page area; accept validates only pages
    // created this way.
    if (!window)
        window = record.page->create(pageArea_);
    fitPage(window);
    window->show();
    window->setFocus();
    // Gives the focus to the first widget in the page's focus chain when that widget belongs to
    // the page, so the keyboard lands on a control.
    if (QWidget* first = window->nextInFocusChain(); first && window->isAncestorOf(first))
        first->setFocus();
    {
        // Keeps the tree in step with switches made in code, without re-entering onTreeSelection.
        const QSignalBlocker quiet(tree_);
        tree_->setCurrentItem(items_[record.page]);
    }
    current_ = index;
    return true;
}

void PreferencesDialog::fitPage(QWidget* window)
{
    // A page whose texts need more room than designed widens the whole frame;
    // nothing is ever cut.
    const QSize needed = window->layout() ? window->layout()->minimumSize() : window->minimumSizeHint();
    const QRect room = pageRect();
    // Grows only by the shortfall. For example, needing 520×300 in a 494×405 room grows the area
    // by 26 in width and 0 in height.
    growPageArea(std::max(0, needed.width() - room.width()), std::max(0, needed.height() - room.height()));
    // pageRect is read again after growing, so the page fills the enlarged area at the same
    // 2-pixel inset.
    window->setGeometry(QRect(QPoint(2, 2), pageRect().size()));
}

void PreferencesDialog::growPageArea(int byX, int byY)
{
    if (byX == 0 && byY == 0)
        return;
    // The page area and the frame grow by the same amounts, which keeps the right and bottom
    // margins. The caption widens with the area but keeps its height.
    pageArea_->resize(pageArea_->width() + byX, pageArea_->height() + byY);
    caption_->resize(caption_->width() + byX, caption_->height());
    setFixedSize(width() + byX, height() + byY);
}

void PreferencesDialog::onTreeSelection(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Maps the item back to its record through kRecordRole.
    const int index = item->data(0, kRecordRole).toInt();
    if (index == current_)
        return;
    // Switched once the tree has finished with its own click.
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // Checked again when the queued call runs, since another switch may have happened in
            // between.
            if (index != current_)
                showPage(index);
        },
        Qt::QueuedConnection);
}

void PreferencesDialog::accept()
{
    for (std::size_t i = 0; i < records_.size(); ++i) {
        CSAPrefsSubDlg* page = records_[i].page;
        // Only created pages are validated. The first refusal shows that page and keeps the dialog
        // open.
        if (page->window() && !page->validate()) {
            // The page put the focus into the refused field; showing the
            // page must leave it there.
            QWidget* refused = page->window()->focusWidget();
            // showPage moves the focus to the page's first control, so the refused field is saved
            // before the switch and focused again after it.
            showPage(static_cast<int>(i));
            if (refused)
                refused->setFocus();
            return;
        }
    }
    // ok runs on each page only after all created pages have passed validation.
    for (const Record& record : records_)
        record.page->ok();
    // Cleared so that no page counts as shown once the dialog closes.
    current_ = -1;
    QDialog::accept();
}

void PreferencesDialog::reject()
{
    // cancel reaches every registered page, whether it was created or not.
    for (const Record& record : records_)
        record.page->cancel();
    current_ = -1;
    QDialog::reject();
}

void PreferencesDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the frame: only "Отмена" and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter presses the button that has the focus ("Отмена", "Помощь", a
    // page's own); only elsewhere does it mean OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused != okButton_ && focused->isEnabled()) {
            event->accept();
            focused->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void PreferencesDialog::openHelp()
{
    // With no help file set, the Help button does nothing.
    if (helpFile_.isEmpty())
        return;
    // As the main window's help: the browser, or the program's own window
    // when none starts. Its window belongs to this dialog, so it takes input
    // while the dialog is modal.
    auto* launcher = findChild<HelpLauncher*>();
    // One launcher child is reused across clicks and is deleted with the dialog.
    if (!launcher)
        launcher = new HelpLauncher(this);
    launcher->open(helpFile_);
}

}  // namespace dw::ui
