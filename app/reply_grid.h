// The two-column reply grid of a command group: a fixed label column and a value column, painted
// from the cells it holds.
#pragma once

#include <QAbstractScrollArea>
#include <QTableWidgetItem>

#include <vector>

class QLineEdit;

namespace app {

// Labels in column 0 (Tahoma 11 px bold, never editable), values in column 1 (the window font),
// 22-pixel rows, no header rows. It looks and answers the keyboard, the mouse and assistive
// technology as a QTableWidget set up that way does, without an item model, header views or
// a delegate: a window holds 26 of them and builds the shown ones at start-up.
class ReplyGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    ReplyGrid(int rows, int labelWidth, int valueWidth, bool editable, QWidget *parent = nullptr);
    ~ReplyGrid() override;

    void setCell(int column, int row, const QString &text);
    QString cell(int column, int row) const;
    // The cell's explanation: its tooltip and, the same text, its accessible description.
    void setNote(int column, int row, const QString &note);
    QString note(int column, int row) const;
    // Empties every cell and its explanation; the row and column counts stay.
    void clearCells();

    // Lets the user drag a column's right border to change its width.
    void setColumnsResizable(bool on);
    bool columnsResizable() const { return m_resizable; }

    static QFont labelFont();

    // The table's geometry, as QTableView names it.
    int rowCount() const { return m_rows; }
    static constexpr int columnCount() { return 2; }
    int rowHeight(int) const { return kRowHeight; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int columnViewportPosition(int column) const;
    int rowViewportPosition(int row) const;
    int rowAt(int y) const;
    int columnAt(int x) const;
    // A cell's rectangle in the viewport, grid line excluded.
    QRect visualRect(int row, int column) const;

    // The cell itself: its text, tooltip, accessible description, font and flags, for reading
    // (change a cell with setCell and setNote, which repaint it and tell assistive technology).
    QTableWidgetItem *item(int row, int column) { return valid(row, column) ? &at(row, column) : nullptr; }
    const QTableWidgetItem *item(int row, int column) const { return valid(row, column) ? &at(row, column) : nullptr; }

    bool tabKeyNavigation() const { return m_tabKeyNavigation; }
    void setTabKeyNavigation(bool on) { m_tabKeyNavigation = on; }

    // The cell that has the keyboard (-1 before the grid first had focus) and the selected one
    // (a value cell or none).
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    void setCurrentCell(int row, int column);
    bool isSelected(int row, int column) const { return row == m_selectedRow && column == 1 && row >= 0; }
    bool isEditable() const { return m_editable; }
    // Opens the editor on a value cell of an editable grid.
    void editCell(int row);

signals:
    // A cell's text or explanation changed.
    void cellChanged(int row, int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kRowHeight = 22;

    QTableWidgetItem &at(int row, int column) { return m_cells[std::size_t(row * 2 + column)]; }
    const QTableWidgetItem &at(int row, int column) const { return m_cells[std::size_t(row * 2 + column)]; }
    bool valid(int row, int column) const { return row >= 0 && row < m_rows && column >= 0 && column < 2; }
    // The column whose right border lies under viewport x, or -1.
    int borderAt(int x) const;
    int firstVisibleRow() const;
    void updateScrollBar();
    void scrollTo(int row);
    void updateCell(int row, int column);
    void moveCurrent(int row, int column, bool select);
    void commitEditor();
    void closeEditor();
    void notifyFocus();

    int m_rows;
    int m_widths[2];
    bool m_editable;
    bool m_tabKeyNavigation = true;
    bool m_resizable = false;
    int m_sizing = -1;      // column being resized
    int m_sizingFrom = 0;   // its left edge in viewport coordinates
    int m_currentRow = -1, m_currentColumn = -1;
    int m_selectedRow = -1;
    int m_pressedRow = -1;  // the selected cell a press landed on: a click on it edits
    int m_editRow = -1;
    QLineEdit *m_editor = nullptr;
    std::vector<QTableWidgetItem> m_cells; // row by row, label then value
};

} // namespace app
