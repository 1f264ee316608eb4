/*
 * Rebuilds a row of tool buttons, one per folder from the tree's root down to a given node, with
 * arrow labels between them. Clicking a button emits folderChosen with that folder's node.
 * showPath clears the whole layout each time and refills folders_ from the node's parent chain.
 */
#include "ui/space/space_breadcrumb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace dw::ui {

namespace {

// Deeper ways keep their first and last folders, the middle stands as "…".
constexpr std::size_t kMostButtons = 6;

}  // namespace

SpaceBreadcrumb::SpaceBreadcrumb(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addStretch(1);
}

void SpaceBreadcrumb::showPath(const dw::SpaceTree* tree, std::uint32_t node)
{
    // Deletes every widget and the old stretch; widget() is null for the stretch item.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    folders_.clear();
    // A null tree or an out-of-range node leaves folders_ empty, so only the stretch is shown.
    if (tree && node < tree->size())
        for (std::uint32_t at = node; at != dw::SpaceTree::kNone; at = tree->node(at).parent)
            folders_.push_back(at);
    std::reverse(folders_.begin(), folders_.end());
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        // With more than six folders, the loop jumps ahead after the root: for 9 folders, the
        // buttons are folders 0, 4, 5, 6, 7 and 8.
        if (folders_.size() > kMostButtons && i == 1) {
            layout_->addWidget(new QLabel(QStringLiteral(" › … "), this));
            i = folders_.size() - (kMostButtons - 1);
        } else if (i > 0) {
            layout_->addWidget(new QLabel(QStringLiteral(" › "), this));
        }
        std::string name(tree->name(folders_[i]));
        // The root's trailing slash is trimmed, but a lone "/" stays.
        if (i == 0 && name.size() > 1 && name.back() == '/')
            name.pop_back();
        auto* button = new QToolButton(this);
        // Ampersands are doubled so they show as text instead of becoming mnemonics.
        button->setText(QString::fromStdString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setAutoRaise(true);
        button->setCheckable(true);
        // Only the last button, the folder being shown, is checked.
        button->setChecked(i + 1 == folders_.size());
        button->setToolTip(QString::fromStdString(tree->path(folders_[i])));
        const std::uint32_t folder = folders_[i];
        connect(button, &QToolButton::clicked, this, [this, folder] { Q_EMIT folderChosen(folder); });
        layout_->addWidget(button);
    }
    layout_->addStretch(1);
}

}  // namespace dw::ui
