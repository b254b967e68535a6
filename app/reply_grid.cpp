#include "app/reply_grid.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace app {

QFont ReplyGrid::labelFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

ReplyGrid::ReplyGrid(int rows, int labelWidth, int valueWidth, bool editable, QWidget *parent)
    : QTableWidget(rows, 2, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setColumnWidth(0, labelWidth);
    setColumnWidth(1, valueWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab moves on to the next control of the window instead of from cell to cell.
    setTabKeyNavigation(false);
    // The two columns fit the group: the label column never scrolls out of sight.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (editable)
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    else
        setEditTriggers(QAbstractItemView::NoEditTriggers);

    const QFont labels = labelFont();
    const QBrush fixedBackground = palette().brush(QPalette::Button);
    for (int row = 0; row < rows; ++row) {
        auto *label = new QTableWidgetItem;
        label->setFlags(Qt::ItemIsEnabled);
        label->setFont(labels);
        label->setBackground(fixedBackground);
        setItem(row, 0, label);
        auto *value = new QTableWidgetItem;
        value->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, 1, value);
    }
}

void ReplyGrid::setCell(int column, int row, const QString &text)
{
    if (QTableWidgetItem *it = item(row, column))
        it->setText(text);
}

QString ReplyGrid::cell(int column, int row) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void ReplyGrid::setNote(int column, int row, const QString &note)
{
    if (QTableWidgetItem *it = item(row, column)) {
        it->setToolTip(note);
        it->setData(Qt::AccessibleDescriptionRole, note);
    }
}

QString ReplyGrid::note(int column, int row) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->toolTip() : QString();
}

void ReplyGrid::clearCells()
{
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *it = item(row, column);
            it->setText(QString());
            if (!it->toolTip().isEmpty())
                setNote(column, row, QString());
        }
}

void ReplyGrid::setColumnsResizable(bool on)
{
    m_resizable = on;
    viewport()->setMouseTracking(on);
    if (!on) {
        m_sizing = -1;
        viewport()->unsetCursor();
    }
}

int ReplyGrid::borderAt(int x) const
{
    constexpr int kGrip = 3;
    for (int column = 0; column < columnCount(); ++column) {
        const int right = columnViewportPosition(column) + columnWidth(column);
        if (std::abs(x - right) <= kGrip)
            return column;
    }
    return -1;
}

void ReplyGrid::mousePressEvent(QMouseEvent *event)
{
    if (m_resizable && event->button() == Qt::LeftButton) {
        const int column = borderAt(event->position().toPoint().x());
        if (column >= 0) {
            m_sizing = column;
            m_sizingFrom = columnViewportPosition(column);
            event->accept();
            return;
        }
    }
    QTableWidget::mousePressEvent(event);
}

void ReplyGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizable) {
        const int x = event->position().toPoint().x();
        if (m_sizing >= 0) {
            setColumnWidth(m_sizing, std::max(1, x - m_sizingFrom));
            event->accept();
            return;
        }
        if (borderAt(x) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    QTableWidget::mouseMoveEvent(event);
}

void ReplyGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_sizing >= 0 && event->button() == Qt::LeftButton) {
        m_sizing = -1;
        event->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

} // namespace app
