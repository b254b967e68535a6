/*
 * Implements a two-column label and value grid on a bare scroll area, keeping one QTableWidgetItem
 * per cell in a flat vector and painting, scrolling, hit-testing and editing them itself. The
 * geometry helpers rowAt, columnAt and visualRect turn viewport pixels into cells and back, and
 * painting, mouse handling, tooltips and the accessibility classes all rely on them. Key and mouse
 * handlers funnel into moveCurrent, which sets the current and selected cell, repaints, scrolls
 * and tells assistive technology. editCell places a QLineEdit over a value cell until commitEditor
 * or closeEditor ends it. A factory installed once per process gives each grid a table interface
 * whose cell interfaces are created lazily and cached by index.
 */
#include "app/reply_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBitArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>

namespace app {

namespace {

// One cell as assistive technology sees it: its text is the name, its explanation the
// description; it sits at (row, column) of the grid's table.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Only a weak grid pointer and a fixed position are held; content is read from the grid on
    // every query, so the interface follows later text changes.
    GridCellAccessible(ReplyGrid *grid, int row, int column) : m_grid(grid), m_row(row), m_column(column) {}

    // Only the row is checked, since the column count is fixed at two; a destroyed grid makes
    // every cell invalid.
    bool isValid() const override { return m_grid && m_row < m_grid->rowCount(); }
    // A cell has no QObject of its own: it is a plain interface registered by id, and its parent
    // is looked up from the grid.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }

    // Name is the visible text and Description the note that setNote stores under
    // AccessibleDescriptionRole; other text kinds, a missing cell or a destroyed grid give an
    // empty string.
    QString text(QAccessible::Text t) const override
    {
        const QTableWidgetItem *cell = m_grid ? m_grid->item(m_row, m_column) : nullptr;
        if (!cell)
            return {};
        switch (t) {
        case QAccessible::Name:
            return cell->text();
        case QAccessible::Description:
            return cell->data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    // Only the value column of an editable grid accepts text; it goes through setCell, so the grid
    // repaints, emits cellChanged and sends a DataChanged event as for any other change.
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && m_grid && m_grid->isEditable() && m_column == 1)
            m_grid->setCell(m_column, m_row, text);
    }

    // visualRect is in viewport coordinates, so its top-left corner is mapped to screen
    // coordinates, which assistive technology expects; the size is kept.
    QRect rect() const override
    {
        if (!m_grid)
            return {};
        const QRect cell = m_grid->visualRect(m_row, m_column);
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    // A cell scrolled out of the viewport, or in a hidden grid, is both invisible and offscreen;
    // only value cells report selectable or editable, and labels are always read-only.
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!m_grid) {
            st.invalid = true;
            return st;
        }
        const QRect visible = m_grid->viewport()->rect();
        st.invisible = !m_grid->isVisible() || !visible.intersects(m_grid->visualRect(m_row, m_column));
        st.offscreen = st.invisible;
        st.focusable = true;
        // Focused only while the grid widget itself has focus, so not while a line editor placed
        // over the cell holds it.
        st.focused = m_grid->hasFocus() && m_grid->currentRow() == m_row && m_grid->currentColumn() == m_column;
        st.selectable = m_column == 1;
        st.selected = m_grid->isSelected(m_row, m_column);
        st.editable = m_column == 1 && m_grid->isEditable();
        st.readOnly = !st.editable;
        return st;
    }

    // Only the table-cell interface is offered; every other request gives null.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return m_grid && m_grid->isSelected(m_row, m_column); }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // QPointer becomes null when the grid is destroyed, and every method checks it before using
    // the grid.
    QPointer<ReplyGrid> m_grid;
    int m_row, m_column;
};

// The grid as assistive technology sees it: a table whose children are its cells, row by row.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Wraps the grid with role Table; its cell children are built on demand by cellAt.
    explicit GridAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Table) {}
    // Cell interfaces were registered with QAccessible by cellAt, so they are released by id when
    // the table interface goes away.
    ~GridAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The factory creates this only for ReplyGrid widgets, which is what makes the static cast
    // hold.
    ReplyGrid *grid() const { return static_cast<ReplyGrid *>(widget()); }

    // Children are the cells row by row, two per row: a grid of 3 rows has 6 children, child 5
    // being row 2, column 1.
    int childCount() const override { return grid()->rowCount() * ReplyGrid::columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Index 3 gives row 3 / 2 = 1 and column 3 % 2 = 1.
        return cellAt(index / ReplyGrid::columnCount(), index % ReplyGrid::columnCount());
    }
    // Inverse of child(): only a table cell whose parent is this table counts, so row 2, column 0
    // gives 4; anything else gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // tableCellInterface() is non-const, hence the cast; the child itself is not changed.
        auto *other = const_cast<QAccessibleInterface *>(child);
        if (const auto *cell = other ? other->tableCellInterface() : nullptr; cell && other->parent() == this)
            return cell->rowIndex() * ReplyGrid::columnCount() + cell->columnIndex();
        return -1;
    }
    // The screen point is mapped into the viewport and then hit-tested; points outside both
    // columns or below the last row give null.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = grid()->rowAt(at.y()), column = grid()->columnAt(at.x());
        return row >= 0 && column >= 0 ? cellAt(row, column) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.focusable = true;
        return st;
    }
    // Reports the current cell only while the grid itself has focus and a current cell exists.
    QAccessibleInterface *focusChild() const override
    {
        if (grid()->hasFocus() && grid()->currentRow() >= 0)
            return cellAt(grid()->currentRow(), grid()->currentColumn());
        return nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface *>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    // Returns the cached interface for a position, or creates one, registers it and caches its id
    // under row * 2 + column; out-of-range positions give null.
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= grid()->rowCount() || column < 0 || column >= ReplyGrid::columnCount())
            return nullptr;
        const int key = row * ReplyGrid::columnCount() + column;
        auto found = m_cells.constFind(key);
        if (found != m_cells.cend())
            return QAccessible::accessibleInterface(*found);
        auto *cell = new GridCellAccessible(grid(), row, column);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int columnCount() const override { return ReplyGrid::columnCount(); }
    int rowCount() const override { return grid()->rowCount(); }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    // At most one cell is selected; every moveCurrent call that selects a value cell also makes it
    // current, so the current row is the one to test.
    int selectedCellCount() const override { return grid()->isSelected(grid()->currentRow(), 1) ? 1 : 0; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        if (selectedCellCount() == 0)
            return {};
        return {cellAt(grid()->currentRow(), 1)};
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    // Mutable because the const cellAt fills it lazily; the destructor releases each id.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Qt hands installed factories the meta-object class name, which includes the namespace; any other
// object gives null, so other factories or Qt's defaults handle it.
QAccessibleInterface *GridAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("app::ReplyGrid") && object && object->isWidgetType())
        return new GridAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Text as QStyledItemDelegate shows it: line breaks become line separators.
QString DisplayText(const QVariant &value)
{
    // Line breaks become Unicode line separators, so the style's text layout breaks the line
    // there.
    QString text = value.toString();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

// Built fresh on each call; setPixelSize fixes the size in device pixels rather than points.
QFont ReplyGrid::labelFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

// A negative row count is clamped to zero, giving an empty grid that paints nothing. m_cells gets
// two default items per row, label then value, in the order at() indexes them; it is initialised
// after m_rows because it is declared later.
ReplyGrid::ReplyGrid(int rows, int labelWidth, int valueWidth, bool editable, QWidget *parent)
    : QAbstractScrollArea(parent),
      m_rows(std::max(rows, 0)),
      m_widths{labelWidth, valueWidth},
      m_editable(editable),
      m_cells(std::size_t(m_rows) * 2)
{
    // A function-local static runs the lambda once per process, however many grids are built, so
    // the factory is installed only once.
    static const bool factory = [] {
        QAccessible::installFactory(GridAccessibleFactory);
        return true;
    }();
    (void)factory;

    viewport()->setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The two columns fit the group: the label column never scrolls out of sight.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control of the window instead of from cell to cell.
    m_tabKeyNavigation = false;

    const QFont labels = labelFont();
    // Labels get the palette's Button brush read once here, so a later palette change does not
    // reach them.
    const QBrush fixedBackground = palette().brush(QPalette::Button);
    // These flags are stored for readers of item(); selection and editing are decided by column
    // and m_editable, while painting reads only ItemIsEnabled.
    const Qt::ItemFlags valueFlags = editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int row = 0; row < m_rows; ++row) {
        QTableWidgetItem &label = at(row, 0);
        label.setFlags(Qt::ItemIsEnabled);
        label.setFont(labels);
        label.setBackground(fixedBackground);
        at(row, 1).setFlags(valueFlags);
    }
}

ReplyGrid::~ReplyGrid() = default;

// The repaint is limited to the cell's rectangle, which is empty for an out-of-range cell.
void ReplyGrid::updateCell(int row, int column)
{
    viewport()->update(visualRect(row, column));
    emit cellChanged(row, column);
}

// Column comes first, then row. Out-of-range cells and unchanged text are ignored, so a no-op
// sends no repaint, signal or accessibility event.
void ReplyGrid::setCell(int column, int row, const QString &text)
{
    if (!valid(row, column))
        return;
    QTableWidgetItem &cell = at(row, column);
    if (cell.data(Qt::DisplayRole) == QVariant(text))
        return;
    cell.setText(text);
    updateCell(row, column);
    // The event is built only while an assistive client is listening, and it names just this one
    // cell.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(row);
        event.setLastRow(row);
        event.setFirstColumn(column);
        event.setLastColumn(column);
        QAccessible::updateAccessibility(&event);
    }
}

// Same argument order as setCell; an out-of-range cell reads as empty.
QString ReplyGrid::cell(int column, int row) const
{
    return valid(row, column) ? at(row, column).text() : QString();
}

// The same text becomes the tooltip shown by viewportEvent and the description read by
// GridCellAccessible::text; only the signal follows, since a note changes nothing painted.
void ReplyGrid::setNote(int column, int row, const QString &note)
{
    if (!valid(row, column))
        return;
    QTableWidgetItem &cell = at(row, column);
    cell.setToolTip(note);
    cell.setData(Qt::AccessibleDescriptionRole, note);
    emit cellChanged(row, column);
}

QString ReplyGrid::note(int column, int row) const
{
    return valid(row, column) ? at(row, column).toolTip() : QString();
}

// Notes are cleared only where a tooltip is set, so cells without a note get no extra cellChanged
// from setNote.
void ReplyGrid::clearCells()
{
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < 2; ++column) {
            setCell(column, row, QString());
            if (!at(row, column).toolTip().isEmpty())
                setNote(column, row, QString());
        }
}

// Out-of-range columns report width 0.
int ReplyGrid::columnWidth(int column) const
{
    return column >= 0 && column < 2 ? m_widths[column] : 0;
}

// Out-of-range columns and unchanged widths are ignored. An open editor is moved to its cell's new
// rectangle, and the whole viewport repaints because a change to column 0 shifts column 1.
void ReplyGrid::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= 2 || m_widths[column] == width)
        return;
    m_widths[column] = width;
    if (m_editor)
        m_editor->setGeometry(visualRect(m_editRow, 1));
    viewport()->update();
}

// Column 0 starts at x 0 and column 1 right after column 0's width; with no horizontal scrolling,
// nothing else moves them.
int ReplyGrid::columnViewportPosition(int column) const
{
    return column <= 0 ? 0 : m_widths[0];
}

// The scroll bar counts rows, not pixels (see updateScrollBar), so its value is the index of the
// top row.
int ReplyGrid::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

// Rows above the top row get negative positions: with the bar at 3, row 5 is at (5 - 3) * 22 = 44
// and row 1 at -44.
int ReplyGrid::rowViewportPosition(int row) const
{
    return (row - firstVisibleRow()) * kRowHeight;
}

// Inverse of rowViewportPosition: y 50 with the bar at 3 is row 50 / 22 + 3 = 5; points past the
// last row give -1.
int ReplyGrid::rowAt(int y) const
{
    if (y < 0)
        return -1;
    const int row = y / kRowHeight + firstVisibleRow();
    return row < m_rows ? row : -1;
}

// With widths 100 and 200, x 0 to 99 is column 0, x 100 to 299 column 1, and x 300 or more gives
// -1.
int ReplyGrid::columnAt(int x) const
{
    if (x < 0)
        return -1;
    if (x < m_widths[0])
        return 0;
    return x < m_widths[0] + m_widths[1] ? 1 : -1;
}

// Width and height are one pixel short, leaving the cell's last pixel column and row for the grid
// lines; row 5, column 1 with widths 100 and 200 and the bar at 3 is (100, 44) sized 199 by 21.
QRect ReplyGrid::visualRect(int row, int column) const
{
    if (!valid(row, column))
        return {};
    return QRect(columnViewportPosition(column), rowViewportPosition(row), m_widths[column] - 1, kRowHeight - 1);
}

void ReplyGrid::paintEvent(QPaintEvent *event)
{
    // As QTableView paints a table with a solid grid, no spans and hidden headers: each cell
    // drawn once by the style as an item view item, then the grid lines over them.
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    // The grid tracks no hovered cell, so hover state is cleared for every cell.
    option.state &= ~QStyle::State_MouseOver;
    option.font = font();
    if (!hasFocus())
        option.state &= ~QStyle::State_Active;
    // Focus is added back below, on the current cell only.
    option.state &= ~QStyle::State_HasFocus;
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    option.decorationSize = QSize(iconSize, iconSize);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = Qt::ElideRight;
    option.rect = QRect();
    option.showDecorationSelected = true;
    option.features = QStyleOptionViewItem::WrapText;
    option.locale = locale();
    option.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    option.widget = this;

    // The style returns the grid line colour as an integer that holds an RGBA value.
    const QColor gridColor = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QPen gridPen(gridColor, 1, Qt::SolidLine);
    QPainter painter(viewport());
    if (m_rows == 0)
        return;

    // bottomY is the last pixel row of the last grid row: 10 rows with the bar at 3 give (10 - 3)
    // * 22 - 1 = 153; dirty areas are clipped to it and to column 1's right edge, so nothing is
    // drawn below or right of the grid.
    const int first = firstVisibleRow();
    const int right = m_widths[0] + m_widths[1] - 1;
    const int bottomY = (m_rows - first) * kRowHeight - 1;
    // One bit per cell, so a cell reached by several rectangles of the dirty region is drawn only
    // once.
    QBitArray drawn(m_rows * 2);
    for (QRect dirty : event->region()) {
        dirty.setBottom(std::min(dirty.bottom(), bottomY));
        dirty.setRight(std::min(dirty.right(), right));
        if (!dirty.isValid())
            continue;
        // An edge that falls outside both columns falls back to the first or last column.
        int left = columnAt(dirty.left()), last = columnAt(dirty.right());
        if (left == -1)
            left = 0;
        if (last == -1)
            last = 1;
        // A bottom below the last row means the rest of the grid; a top with no row means no part
        // of the rectangle lies on a row, so it is skipped.
        int bottom = rowAt(dirty.bottom());
        if (bottom == -1)
            bottom = m_rows - 1;
        const int top = rowAt(dirty.top());
        if (top == -1 || top > bottom)
            continue;

        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= last; ++column) {
                const int bit = row * 2 + column;
                if (drawn.testBit(bit))
                    continue;
                drawn.setBit(bit);
                const QTableWidgetItem &cell = at(row, column);
                // Each cell starts from the shared option, so per-cell state does not carry over
                // to the next cell.
                QStyleOptionViewItem opt = option;
                opt.rect = visualRect(row, column);
                if (isSelected(row, column))
                    opt.state |= QStyle::State_Selected;
                // A cell's own enabled flag matters only while the viewport is enabled; otherwise
                // the disabled state from initFrom stays.
                if (option.state & QStyle::State_Enabled) {
                    if (!(cell.flags() & Qt::ItemIsEnabled)) {
                        opt.state &= ~QStyle::State_Enabled;
                        opt.palette.setCurrentColorGroup(QPalette::Disabled);
                    } else {
                        opt.palette.setCurrentColorGroup(QPalette::Normal);
                    }
                }
                // The focus frame is drawn only while the grid or its viewport has focus; while
                // the editor has focus, no frame shows under it.
                if (row == m_currentRow && column == m_currentColumn && (hasFocus() || viewport()->hasFocus()))
                    opt.state |= QStyle::State_HasFocus;
                // The row background is drawn first and the item over it.
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);

                // The item as QStyledItemDelegate describes it to the style.
                if (const QVariant font = cell.data(Qt::FontRole); font.isValid()) {
                    opt.font = qvariant_cast<QFont>(font).resolve(opt.font);
                    opt.fontMetrics = QFontMetrics(opt.font);
                }
                if (const QVariant text = cell.data(Qt::DisplayRole); text.isValid() && !text.isNull()) {
                    opt.features |= QStyleOptionViewItem::HasDisplay;
                    opt.text = DisplayText(text);
                }
                // Value cells have no background role and get an empty brush, so only labels are
                // filled with the Button brush.
                opt.backgroundBrush = qvariant_cast<QBrush>(cell.data(Qt::BackgroundRole));
                opt.styleObject = nullptr;
                style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, this);
            }
        }

        // Grid lines go over the cells, only across this dirty rectangle: each row's bottom line
        // and each column's right line, on the pixels visualRect leaves out.
        const QPen old = painter.pen();
        painter.setPen(gridPen);
        for (int row = top; row <= bottom; ++row) {
            const int y = rowViewportPosition(row) + kRowHeight - 1;
            painter.drawLine(dirty.left(), y, dirty.right(), y);
        }
        for (int column = left; column <= last; ++column) {
            const int x = columnViewportPosition(column) + m_widths[column] - 1;
            painter.drawLine(x, dirty.top(), x, dirty.bottom());
        }
        painter.setPen(old);
    }
}

void ReplyGrid::updateScrollBar()
{
    // One step a row, as QTableView scrolls per item: the range leaves the last rows that fit.
    const int height = viewport()->height();
    // fitting is the number of whole rows the viewport holds, capped at the row count: 10 rows in
    // a 100-pixel viewport fit 4, giving range 0 to 6 and page step 4, so at the end rows 6 to 9
    // show.
    const int fitting = std::min(m_rows, std::max(height / kRowHeight, 0));
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, m_rows - fitting);
    bar->setPageStep(fitting);
    bar->setSingleStep(1);
}

// The scroll range is set only here; it follows the viewport height, since nothing changes the row
// count after construction.
void ReplyGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

// The pixel deltas are ignored: rows are placed from the scroll bar value, so a full repaint and
// moving the editor to its cell's new rectangle are enough.
void ReplyGrid::scrollContentsBy(int, int)
{
    if (m_editor)
        m_editor->setGeometry(visualRect(m_editRow, 1));
    viewport()->update();
}

// Scrolls as little as brings the row into view: a row above the top becomes the top row, and a
// row past the page becomes the bottom one; with page step 4 and the bar at 0, row 6 sets the bar
// to 6 - 4 + 1 = 3, showing rows 3 to 6.
void ReplyGrid::scrollTo(int row)
{
    QScrollBar *bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + bar->pageStep())
        bar->setValue(row - std::max(bar->pageStep(), 1) + 1);
}

// The child index uses the same row * 2 + column numbering as GridAccessible::child, so the event
// points at the current cell's interface.
void ReplyGrid::notifyFocus()
{
    if (!QAccessible::isActive() || !hasFocus() || m_currentRow < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_currentRow * 2 + m_currentColumn);
    QAccessible::updateAccessibility(&event);
}

// When select is set, the selection moves too: to the row's value cell, or to none when a label is
// chosen. Old and new cells are repainted, the row scrolled into view, a SelectionAdd event sent
// for a newly selected value cell, and focus announced.
void ReplyGrid::moveCurrent(int row, int column, bool select)
{
    if (!valid(row, column))
        return;
    const int oldRow = m_currentRow, oldColumn = m_currentColumn, oldSelected = m_selectedRow;
    m_currentRow = row;
    m_currentColumn = column;
    if (select)
        m_selectedRow = column == 1 ? row : -1;
    if (valid(oldRow, oldColumn))
        viewport()->update(visualRect(oldRow, oldColumn));
    if (oldSelected >= 0)
        viewport()->update(visualRect(oldSelected, 1));
    viewport()->update(visualRect(row, column));
    scrollTo(row);
    if (QAccessible::isActive() && select && m_selectedRow != oldSelected && m_selectedRow >= 0) {
        QAccessibleEvent event(this, QAccessible::SelectionAdd);
        event.setChild(m_selectedRow * 2 + 1);
        QAccessible::updateAccessibility(&event);
    }
    notifyFocus();
}

void ReplyGrid::setCurrentCell(int row, int column)
{
    moveCurrent(row, column, true);
}

void ReplyGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Keyboard focus lands on the first cell, as in an item view, unless a click placed it.
    if (m_currentRow < 0 && m_rows > 0 && event->reason() != Qt::MouseFocusReason) {
        m_currentRow = 0;
        m_currentColumn = 0;
    }
    // The whole viewport repaints because the focus frame and the active-state colours change.
    viewport()->update();
    notifyFocus();
}

void ReplyGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// With tab navigation on and no editor open, Tab and Backtab step through cells in reading order,
// label then value: from row 1, column 1, Tab reaches index 4, which is row 2, column 0. Past
// either end, or with tab navigation off as the constructor sets it, focus moves to the next
// widget.
bool ReplyGrid::focusNextPrevChild(bool next)
{
    if (m_tabKeyNavigation && !m_editor) {
        const int row = m_currentRow < 0 ? 0 : m_currentRow;
        // With no current cell, the grid counts as being at row 0, column 0, so the first Tab goes
        // to the value cell of row 0.
        int index = row * 2 + std::max(m_currentColumn, 0) + (next ? 1 : -1);
        if (index >= 0 && index < m_rows * 2) {
            moveCurrent(index / 2, index % 2, true);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Navigation keys compute a target cell, starting from row 0, column 0 when none is current, and
// end in a selecting moveCurrent; F2 and printable keys open the editor on the current value cell;
// other keys go to the scroll area.
void ReplyGrid::keyPressEvent(QKeyEvent *event)
{
    int row = m_currentRow < 0 ? 0 : m_currentRow;
    int column = m_currentColumn < 0 ? 0 : m_currentColumn;
    // Page keys move by the number of rows that fit, and by at least one.
    const int page = std::max(verticalScrollBar()->pageStep(), 1);
    switch (event->key()) {
    case Qt::Key_Up:
        row = std::max(row - 1, 0);
        break;
    case Qt::Key_Down:
        row = std::min(row + 1, m_rows - 1);
        break;
    case Qt::Key_Left:
        column = 0;
        break;
    case Qt::Key_Right:
        column = 1;
        break;
    case Qt::Key_Home:
        column = 0;
        if (event->modifiers() & Qt::ControlModifier)
            row = 0;
        break;
    case Qt::Key_End:
        column = 1;
        if (event->modifiers() & Qt::ControlModifier)
            row = m_rows - 1;
        break;
    case Qt::Key_PageUp:
        row = std::max(row - page, 0);
        break;
    case Qt::Key_PageDown:
        row = std::min(row + page, m_rows - 1);
        break;
    case Qt::Key_F2:
        // F2 on a label, or with no current cell, is ignored so the parent can handle it.
        if (m_editable && m_currentColumn == 1) {
            editCell(m_currentRow);
            return;
        }
        event->ignore();
        return;
    default:
        // Typing starts editing the value cell that has the keyboard, with the key typed.
        if (m_editable && m_currentColumn == 1 && !event->text().isEmpty() && event->text().at(0).isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The editor opens holding the cell's text, which is cleared; the same key event is
            // then forwarded, so the typed character replaces the old value.
            editCell(m_currentRow);
            if (m_editor) {
                m_editor->clear();
                QApplication::sendEvent(m_editor, event);
            }
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // In an empty grid the clamps give row -1, so no move is made, though the key is still
    // accepted.
    if (m_rows > 0)
        moveCurrent(row, column, true);
    event->accept();
}

// An open editor is committed first, so at most one exists. The cell becomes current and selected,
// then a frameless QLineEdit in the viewport covers its visualRect, holds its text and takes
// focus, while the grid filters its keys and its loss of focus.
void ReplyGrid::editCell(int row)
{
    if (!m_editable || !valid(row, 1))
        return;
    if (m_editor)
        commitEditor();
    moveCurrent(row, 1, true);
    m_editRow = row;
    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->setText(at(row, 1).text());
    m_editor->setGeometry(visualRect(row, 1));
    m_editor->installEventFilter(this);
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

// Text and row are read before closeEditor clears m_editor and m_editRow, and the cell is written
// afterwards.
void ReplyGrid::commitEditor()
{
    if (!m_editor)
        return;
    const QString text = m_editor->text();
    const int row = m_editRow;
    closeEditor();
    setCell(1, row, text);
}

// The members are cleared and the filter removed before hiding, so the focus loss that hiding
// causes queues no second commit; deleteLater defers destruction because this can run inside the
// editor's own key handling. Focus returns to the grid only if the editor had it, as after Enter
// or Escape.
void ReplyGrid::closeEditor()
{
    if (!m_editor)
        return;
    QLineEdit *editor = m_editor;
    m_editor = nullptr;
    m_editRow = -1;
    editor->removeEventFilter(this);
    const bool hadFocus = editor->hasFocus();
    editor->hide();
    editor->deleteLater();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

// Enter and Return commit the text and Escape discards it; both are consumed so they do not reach
// the editor.
bool ReplyGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                commitEditor();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                closeEditor();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Focus gone elsewhere (a click, Tab): the typed text stays, as in an item view.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Losing focus to a popup or another window keeps the editor open; any other loss
            // commits, queued so the commit runs after the focus change is delivered.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                QMetaObject::invokeMethod(this, &ReplyGrid::commitEditor, Qt::QueuedConnection);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The tooltip is the note of the cell under the pointer and is tied to that cell's rectangle; an
// empty note hides any tip shown. The event is reported as handled either way.
bool ReplyGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y()), column = columnAt(help->pos().x());
        const QString tip = valid(row, column) ? at(row, column).toolTip() : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(row, column));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

int ReplyGrid::borderAt(int x) const
{
    // kGrip gives a 7-pixel grab zone centred on each right border: with widths 100 and 200, x 97
    // to 103 grabs column 0 and x 297 to 303 column 1; column 0 is checked first.
    constexpr int kGrip = 3;
    for (int column = 0; column < columnCount(); ++column) {
        const int right = columnViewportPosition(column) + columnWidth(column);
        if (std::abs(x - right) <= kGrip)
            return column;
    }
    return -1;
}

// With resizing on, a left press on a border starts a drag and does nothing else. Otherwise a
// press on a cell makes it current and selected, and remembers the row if it was already selected
// so the release can edit it; a left press outside the cells only clears the selection.
void ReplyGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_resizable && event->button() == Qt::LeftButton) {
        const int column = borderAt(at.x());
        if (column >= 0) {
            m_sizing = column;
            // The drag keeps the column's left edge, so the new width is the pointer's x minus
            // that edge.
            m_sizingFrom = columnViewportPosition(column);
            event->accept();
            return;
        }
    }
    const int row = rowAt(at.y()), column = columnAt(at.x());
    m_pressedRow = -1;
    if (valid(row, column)) {
        if (event->button() == Qt::LeftButton && isSelected(row, column))
            m_pressedRow = row;
        moveCurrent(row, column, true);
    } else if (event->button() == Qt::LeftButton) {
        // A click below the last row clears the selection, as in an item view.
        const int oldSelected = m_selectedRow;
        m_selectedRow = -1;
        if (oldSelected >= 0)
            viewport()->update(visualRect(oldSelected, 1));
    }
    event->accept();
}

// During a drag, the width follows the pointer and stays at least 1: column 1 starting at 100 and
// dragged to x 250 becomes 150 wide. Otherwise the cursor becomes a split arrow over a border,
// which needs the mouse tracking that setColumnsResizable turns on.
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
    event->accept();
}

// Ends a drag. Otherwise a left release on the value cell of the row whose press found it already
// selected opens the editor, so the first click selects and a second one edits.
void ReplyGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_sizing >= 0 && event->button() == Qt::LeftButton) {
        m_sizing = -1;
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    // A click on the value cell that was already selected edits it.
    if (event->button() == Qt::LeftButton && m_pressedRow >= 0 && rowAt(at.y()) == m_pressedRow
        && columnAt(at.x()) == 1)
        editCell(m_pressedRow);
    m_pressedRow = -1;
    event->accept();
}

// A left double-click on any value cell opens the editor; editCell ignores grids that are not
// editable.
void ReplyGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    if (event->button() == Qt::LeftButton && columnAt(at.x()) == 1 && valid(row, 1))
        editCell(row);
    event->accept();
}

// Viewport mouse tracking lets moves without a pressed button show the border cursor; turning
// resizing off ends any drag and restores the cursor.
void ReplyGrid::setColumnsResizable(bool on)
{
    m_resizable = on;
    viewport()->setMouseTracking(on);
    if (!on) {
        m_sizing = -1;
        viewport()->unsetCursor();
    }
}

} // namespace app
