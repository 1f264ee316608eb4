/*
 * Keeps one measured width per column, tagged with the Place it was measured at, and forgets them
 * when the watched model signals a change that could touch measured rows. The constructor wires
 * the model's signals to clear(); callers look up with find() before measuring and record the
 * result with store(). A width is reused only when the Place matches exactly, and reach_ decides
 * whether inserted rows matter.
 */
#include "ui/results/column_hint_cache.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace dw::ui {

ColumnHintCache::ColumnHintCache(QAbstractItemModel* model, QObject* parent) : QObject(parent)
{
    // Row insertion is the only model change judged by position; every other structural or data
    // change below clears unconditionally.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first) { rowsInserted(first); });
    connect(model, &QAbstractItemModel::modelReset, this, &ColumnHintCache::clear);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ColumnHintCache::clear);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ColumnHintCache::clear);
    connect(model, &QAbstractItemModel::columnsInserted, this, &ColumnHintCache::clear);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &ColumnHintCache::clear);
    connect(model, &QAbstractItemModel::dataChanged, this, &ColumnHintCache::clear);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnHintCache::clear);
}

std::optional<int> ColumnHintCache::find(int column, const Place& place) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= entries_.size())
        return std::nullopt;
    const std::optional<Entry>& entry = entries_[static_cast<std::size_t>(column)];
    // The place must match in all three fields; a width measured one row higher or with the view
    // hidden is not reused.
    if (!entry || !(entry->place == place))
        return std::nullopt;
    return entry->width;
}

void ColumnHintCache::store(int column, const Place& place, int width, int reach)
{
    if (column < 0)
        return;
    if (static_cast<std::size_t>(column) >= entries_.size())
        entries_.resize(static_cast<std::size_t>(column) + 1);
    entries_[static_cast<std::size_t>(column)] = Entry {place, width};
    // After measuring rows 0–39, `reach` is 40; keeping the maximum lets a later narrower
    // measurement not shrink the guarded range.
    reach_ = std::max(reach_, reach);
}

void ColumnHintCache::clear()
{
    entries_.clear();
    reach_ = 0;
}

void ColumnHintCache::rowsInserted(int first)
{
    // Rows appended past everything measured change none of the widths.
    if (first < reach_)
        clear();
}

}  // namespace dw::ui
