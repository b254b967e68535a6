// The two-column reply grid of a command group: a fixed label column and a value column.
#pragma once

#include <QTableWidget>

namespace app {

// Labels in column 0 (Tahoma 11 px bold, never editable), values in column 1 (the window font),
// 22-pixel rows, no header rows.
class ReplyGrid : public QTableWidget {
    Q_OBJECT
public:
    ReplyGrid(int rows, int labelWidth, int valueWidth, bool editable, QWidget *parent = nullptr);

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

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The column whose right border lies under viewport x, or -1.
    int borderAt(int x) const;

    bool m_resizable = false;
    int m_sizing = -1;      // column being resized
    int m_sizingFrom = 0;   // its left edge in viewport coordinates
};

} // namespace app
