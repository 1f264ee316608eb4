#pragma once

#include <QObject>

#include <optional>
#include <vector>

class QAbstractItemModel;

namespace dw::ui {

// The column widths a table view measured from its rows, kept until those
// rows may have changed. Fitting the columns asks for every column's width
// whenever the view is resized, and each measurement lays out the text of
// every cell in view and a few dozen more; a list filling with rows beyond
// those, or a scroll bar appearing, then costs no measuring at all.
class ColumnHintCache : public QObject {
    Q_OBJECT
public:
    // What a measurement depends on besides the rows: the first row in view,
    // the height of the view and whether it is shown.
    struct Place {
        int top = 0;
        int height = 0;
        bool visible = false;
        bool operator==(const Place&) const = default;
    };

    // Forgets what it kept whenever `model` changes rows a measurement may
    // have read (any change but rows appended past them).
    explicit ColumnHintCache(QAbstractItemModel* model, QObject* parent = nullptr);

    // The width kept for `column` measured at `place`, if any.
    std::optional<int> find(int column, const Place& place) const;
    // Keeps `width` for `column` at `place`; `reach` is the first row the
    // measurement cannot have read.
    void store(int column, const Place& place, int width, int reach);
    void clear();

private:
    void rowsInserted(int first);

    struct Entry {
        Place place;
        int width = -1;
    };
    std::vector<std::optional<Entry>> entries_;
    int reach_ = 0;  // the furthest of the kept entries' reaches
};

}  // namespace dw::ui
