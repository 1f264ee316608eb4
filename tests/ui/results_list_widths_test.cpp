#include "support/temp_tree.h"
#include "ui/results/results_delegate.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_model.h"
#include "ui/results/sort_header.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dw::ui::ResultsListCtrl;

// Counts the cells the view lays out to measure a column.
class CountingDelegate : public dw::ui::ResultsDelegate {
public:
    using ResultsDelegate::ResultsDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++measured;
        return ResultsDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

// A results list that also measures the way Qt does, keeping nothing.
class MeasuredList : public ResultsListCtrl {
public:
    using ResultsListCtrl::ResultsListCtrl;
    int freshWidth(int column) const { return QTableView::sizeHintForColumn(column); }
};

class ResultsListWidthsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.setItemDelegate(delegate);
        append(0, 40, 8);
        list.resize(700, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // Appends `count` rows of files named with `nameLength` letters.
    void append(int first, int count, int nameLength)
    {
        dw::ResultList scratch(dw::ResultKind::ByMask);
        for (int i = first; i < first + count; ++i) {
            const std::string name = std::to_string(i) + "-" + std::string(static_cast<std::size_t>(nameLength), 'w');
            ASSERT_TRUE(scratch.addRow(tree.writeSized(name, 10, 1), dw::attr::Archive, 10, 0, 0));
        }
        list.resultsModel()->appendRows(scratch.takeAllRows());
    }

    // Every column's width as the list gives it and as Qt measures it afresh.
    void expectFreshWidths(const char* when)
    {
        for (int column = 0; column < dw::kColumnCount; ++column)
            EXPECT_EQ(list.sizeHintForColumn(column), list.freshWidth(column))
                << when << ", column " << column;
    }

    // How many cells `action` and then asking for every column's width lay out.
    int measuredDuring(const std::function<void()>& action)
    {
        const int before = delegate->measured;
        action();
        cellsMeasured();
        return delegate->measured - before;
    }

    // How many cells asking for every column's width lays out.
    int cellsMeasured()
    {
        const int before = delegate->measured;
        for (int column = 0; column < dw::kColumnCount; ++column)
            list.sizeHintForColumn(column);
        return delegate->measured - before;
    }

    dwtest::TempTree tree;
    MeasuredList list {dw::ResultKind::ByMask};
    CountingDelegate* delegate = new CountingDelegate(&list);
};

// A list filling with rows past those in view, or a window being resized
// while it fills, measures nothing again; every change to the rows measured,
// to the rows in view or to the font gives what a fresh measurement gives.
TEST_F(ResultsListWidthsTest, WidthsAreMeasuredAgainOnlyWhenTheMeasuredRowsChange)
{
    cellsMeasured();
    EXPECT_EQ(cellsMeasured(), 0) << "asked again";
    EXPECT_EQ(measuredDuring([&] { list.resize(900, 300); }), 0) << "wider";
    expectFreshWidths("wider");

    // Rows reaching into the measured ones are measured; later ones past
    // them are not, and would not be by a fresh measurement either.
    EXPECT_GT(measuredDuring([&] { append(40, 200, 8); }), 0);
    EXPECT_EQ(measuredDuring([&] { append(240, 200, 60); }), 0) << "rows appended past the measured ones";
    expectFreshWidths("rows appended");

    // Scrolled to the long names at the end: measured where the view is.
    const int nameBefore = list.sizeHintForColumn(dw::ColName);
    list.scrollToBottom();
    EXPECT_GT(list.sizeHintForColumn(dw::ColName), nameBefore);
    expectFreshWidths("scrolled down");

    // A row in view leaves the list.
    list.scrollToTop();
    EXPECT_GT(measuredDuring([&] {
                  list.resultsModel()->changeRows([](dw::ResultList& rows) {
                      std::size_t at = 0;
                      rows.removeRows([&at](const dw::ResultRow&) { return at++ == 3; });
                  });
              }),
              0);
    expectFreshWidths("a row removed");

    // A larger font measures wider.
    const int pathBefore = list.sizeHintForColumn(dw::ColPath);
    QFont larger = list.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    list.setFont(larger);
    EXPECT_GT(list.sizeHintForColumn(dw::ColPath), pathBefore);
    expectFreshWidths("a larger font");

    // Emptied and filled anew.
    list.resultsModel()->clear();
    append(1000, 5, 30);
    expectFreshWidths("filled anew");
}

// Filled in batches while shown, the scroll bar appearing on the way, a
// list ends with the columns of one that got the same rows at once.
TEST_F(ResultsListWidthsTest, ABatchByBatchFillEndsWithTheColumnsOfAFillAtOnce)
{
    for (int batch = 0; batch < 4; ++batch) {
        append(100 + batch * 30, 30, 10 + batch * 20);
        QApplication::processEvents();
    }
    ResultsListCtrl once {dw::ResultKind::ByMask};
    once.resultsModel()->appendRows(std::vector<dw::ResultRow>(list.resultsModel()->list().rows().begin(),
                                                               list.resultsModel()->list().rows().end()));
    once.resize(list.size());
    once.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&once));
    QElapsedTimer clock;
    clock.start();
    while ((!list.verticalScrollBar()->isVisible() || !once.verticalScrollBar()->isVisible()) &&
           clock.elapsed() < 5000)
        QTest::qWait(10);
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    ASSERT_EQ(once.viewport()->width(), list.viewport()->width());
    once.sortHeader()->fit();
    list.sortHeader()->fit();
    for (int column = 0; column < dw::kColumnCount; ++column)
        EXPECT_EQ(list.sortHeader()->sectionSize(column), once.sortHeader()->sectionSize(column)) << column;
}

}  // namespace
