#pragma once

#include "engine/space/space_tree.h"

#include <QWidget>

class QHBoxLayout;

namespace dw::ui {

// The way down to the folder the map shows, one button per folder from the
// mapped folder on; a button takes the map back up to its folder.
class SpaceBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit SpaceBreadcrumb(QWidget* parent = nullptr);

    // Shows the way from the root of `node` down to `node` (nothing for kNone).
    void showPath(const dw::SpaceTree* tree, std::uint32_t node);
    // The folders the buttons stand for, top first.
    const std::vector<std::uint32_t>& folders() const { return folders_; }

Q_SIGNALS:
    void folderChosen(std::uint32_t node);

private:
    QHBoxLayout* layout_;
    std::vector<std::uint32_t> folders_;
};

}  // namespace dw::ui
