/*
 * The table model behind a results list: it wraps a ResultList and answers Qt's roles from its
 * rows, with the check box and icon in the name column, row colours, italics for linked rows and a
 * tooltip with the modification time. Rows change through a few paths. appendRows inserts at the
 * end, and changeMarks lets a function flip checks and then repaints only the name column.
 * changeRows runs a function on a copy, then adoptChanged works out which rows went and which were
 * rewritten, so the view keeps its place. sortRows reorders the list and carries persistent
 * indexes with their rows, and the row and mark changes emit totalsChanged afterwards.
 */
#include "ui/results/results_model.h"

#include "engine/texts.h"
#include "platform/file_status.h"
#include "ui/controls/ui_texts.h"

#include <QColor>
#include <QFont>
#include <QDateTime>

#include <string>

namespace dw::ui {

namespace {

QString fromUtf8(const std::string& text)
{
    // The length is passed explicitly, so the whole byte string is converted without scanning for
    // a terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Изменён: 05.03.2024 14:07:09.123": the modification time the keep rules
// compare, read now as they read it (the search's when the file is gone).
QString modifiedTip(const ResultRow& row)
{
    // A fresh stat wins over the time stored at search; when the stat fails the stored time is
    // used, unless the row is already known to be missing.
    const auto status = platform::statPath(row.path);
    const std::int64_t ns = status ? status->modifyNs : row.modifyNs;
    if (!status && row.missing)
        return {};
    // Nanoseconds become milliseconds by integer division, so 1'500'000'123 ns shows as 1500 ms
    // and the sub-millisecond part is dropped.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ns / 1'000'000);
    return text::qs(text::RowModifiedTip).arg(time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")));
}

// The titles the text export uses too.
const char* const kTitles[kColumnCount] = {
    dw::text::ColumnName,       dw::text::ColumnPath,     dw::text::ColumnSize,
    dw::text::ColumnSizeOnDisk, dw::text::ColumnAccessed, dw::text::ColumnType,
};

}  // namespace

// Grey for rows whose file is gone; data() returns it ahead of the row's own text colour.
QColor missingTextColour() { return QColor(0x80, 0x80, 0x80); }

QColor toQColor(Colour colour)
{
    // Colour keeps red in the low byte, green in the next and blue in the third, and the top byte
    // is ignored: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

ResultsModel::ResultsModel(ResultKind kind, const ListAppearance& appearance, QObject* parent)
    : QAbstractTableModel(parent), list_(kind, appearance)
{
}

void ResultsModel::setAppearance(const ListAppearance& appearance)
{
    list_.applyAppearance(appearance);
    // With no rows, index(rowCount() - 1, …) would be invalid, so nothing is emitted; only the
    // colour roles are repainted.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                           {Qt::ForegroundRole, Qt::BackgroundRole});
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, so any valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    // Indexes past the end, for instance ones held across a removal, get an empty value instead of
    // reading outside the list.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= list_.size())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const ResultRow& item = list_.row(row);
    switch (role) {
    case Qt::DisplayRole:
        return fromUtf8(list_.columnText(row, index.column()));
    case Qt::CheckStateRole:
        if (index.column() == ColName)
            return item.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == ColName)
            return icons_.icon(item.path, item.isFolder(), item.hidden());
        return {};
    // The theme's colours are the view's own: no role value lets it paint them.
    case Qt::ForegroundRole:
        if (item.missing)
            return missingTextColour();
        // kThemeColour maps to a null variant so the view falls back to its palette.
        return item.textColour == kThemeColour ? QVariant() : QVariant(toQColor(item.textColour));
    case Qt::BackgroundRole:
        return item.backColour == kThemeColour ? QVariant() : QVariant(toQColor(item.backColour));
    case Qt::FontRole:
        if (item.link != RowLink::None) {
            QFont linked;
            linked.setItalic(true);
            return linked;
        }
        return {};
    case Qt::ToolTipRole: {
        // A linked row says what it now is, above the time the keep rules compare.
        const QString modified = modifiedTip(item);
        if (item.link == RowLink::None)
            return modified;
        const QString linked =
            text::qs(item.link == RowLink::HardLink ? text::HardLinkRowTip : text::SharedDataRowTip);
        // A missing file has no time tip, so the link text then stands alone.
        return modified.isEmpty() ? linked : linked + QLatin1Char('\n') + modified;
    }
    default:
        return {};
    }
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the name column's check box is writable; setChecked itself ignores rows out of range
    // and unchanged states.
    if (role != Qt::CheckStateRole || index.column() != ColName || !index.isValid())
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Checkable only in the name column, matching where data() answers CheckStateRole.
    if (index.column() == ColName)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return text::qs(kTitles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void ResultsModel::appendRows(std::vector<ResultRow> rows)
{
    if (rows.empty())
        return;
    const int first = rowCount();
    // The new rows take the range after the old ones: 100 rows plus 3 appended insert 100..102.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    list_.appendRows(std::move(rows));
    endInsertRows();
    Q_EMIT totalsChanged();
}

void ResultsModel::clear()
{
    beginResetModel();
    list_.deleteAllRows();
    endResetModel();
    Q_EMIT totalsChanged();
}

void ResultsModel::setChecked(int row, bool checked)
{
    if (row < 0 || static_cast<std::size_t>(row) >= list_.size())
        return;
    const auto index = static_cast<std::size_t>(row);
    if (list_.row(index).checked == checked)
        return;
    list_.setChecked(index, checked);
    const QModelIndex cell = this->index(row, ColName);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    Q_EMIT totalsChanged();
}

void ResultsModel::sortRows(int column, bool ascending)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> movedTo;
    // Row moves are only tracked when the view holds persistent indexes; movedTo[old row] gives
    // its new row.
    list_.sortByColumn(column, ascending, before.isEmpty() ? nullptr : &movedTo);
    // The selection and the current row follow their rows.
    if (!movedTo.empty()) {
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const auto row = static_cast<std::size_t>(index.row());
            // A row beyond movedTo has no new place, so its persistent index becomes invalid.
            after.push_back(row < movedTo.size()
                                ? this->index(static_cast<int>(movedTo[row]), index.column())
                                : QModelIndex());
        }
        changePersistentIndexList(before, after);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT totalsChanged();
}

void ResultsModel::changeMarks(const std::function<void(ResultList&)>& change)
{
    change(list_);
    // Marks live only in the name column, so only that column is repainted, with the check state
    // role alone.
    if (!list_.empty())
        Q_EMIT dataChanged(index(0, ColName), index(rowCount() - 1, ColName), {Qt::CheckStateRole});
    Q_EMIT totalsChanged();
}

void ResultsModel::changeRows(const std::function<void(ResultList&)>& change)
{
    // The change runs on a copy so the view keeps seeing the old rows until the removals below
    // have been announced.
    ResultList changed = list_;
    change(changed);
    adoptChanged(std::move(changed));
    Q_EMIT totalsChanged();
}

void ResultsModel::adoptChanged(ResultList changed)
{
    // Operations only remove rows and rewrite those that stay, so the kept
    // rows are the changed list in order; anything else starts afresh.
    std::vector<std::size_t> removed;
    std::size_t kept = 0;
    // Matching by path in order: old A B C D against changed A C D keeps A, removes B at index 1,
    // then keeps C and D, so kept is 3. A row that is new or out of order leaves kept short and
    // forces a reset.
    for (std::size_t i = 0; i < list_.size(); ++i) {
        if (kept < changed.size() && list_.row(i).path == changed.row(kept).path)
            ++kept;
        else
            removed.push_back(i);
    }
    // A removal per run keeps the rest of the view in place; very many runs
    // cost more than drawing the list again.
    constexpr std::size_t kMostRuns = 32;
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // first, last
    for (std::size_t at : removed) {
        // Consecutive removed indexes merge into one run: {1,2,5} gives runs 1..2 and 5..5.
        if (!runs.empty() && runs.back().second + 1 == at)
            runs.back().second = at;
        else
            runs.emplace_back(at, at);
    }
    if (kept != changed.size() || runs.size() > kMostRuns) {
        beginResetModel();
        list_ = std::move(changed);
        endResetModel();
        return;
    }
    // Runs go from last to first, so removing a later run never shifts the indexes of an earlier
    // one; the predicate counts positions in the list as it stands now.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), static_cast<int>(run->first), static_cast<int>(run->second));
        std::size_t at = 0;
        list_.removeRows([&at, run](const ResultRow&) {
            const bool inRun = at >= run->first && at <= run->second;
            ++at;
            return inRun;
        });
        endRemoveRows();
    }
    // Only these fields decide whether a kept row is repainted; the path already matched above.
    auto same = [](const ResultRow& a, const ResultRow& b) {
        return a.checked == b.checked && a.textColour == b.textColour &&
               a.backColour == b.backColour && a.sizeOnDisk == b.sizeOnDisk &&
               a.size == b.size && a.attributes == b.attributes &&
               a.lastAccessNs == b.lastAccessNs && a.missing == b.missing;
    };
    std::vector<std::size_t> rewritten;
    for (std::size_t i = 0; i < changed.size(); ++i)
        if (!same(list_.row(i), changed.row(i)))
            rewritten.push_back(i);
    list_ = std::move(changed);
    // Adjacent rewritten rows share one dataChanged over all columns: {2,3,4,9} emits 2..4 and
    // then 9..9.
    for (std::size_t first = 0; first < rewritten.size();) {
        std::size_t last = first;
        while (last + 1 < rewritten.size() && rewritten[last + 1] == rewritten[last] + 1)
            ++last;
        Q_EMIT dataChanged(index(static_cast<int>(rewritten[first]), 0),
                           index(static_cast<int>(rewritten[last]), kColumnCount - 1));
        first = last + 1;
    }
}

}  // namespace dw::ui
