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

    static QFont labelFont();
};

} // namespace app
