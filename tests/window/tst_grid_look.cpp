// The reply grid paints, pixel for pixel, what a QTableWidget set up as the window's grids were
// (label column in the bold label font on the button colour, 22-pixel rows, hidden headers, no
// horizontal scroll bar) paints in the same state: empty, filled, with keyboard focus, with a
// selected or resized cell, scrolled, disabled. And it answers the keyboard, the mouse and
// assistive technology as that table does.
#include "app/form1.h"
#include "app/reply_grid.h"

#include <QtTest>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>

namespace {

// The grid as it was: a QTableWidget set up as the window set up its grids.
class ReferenceGrid : public QTableWidget {
public:
    ReferenceGrid(int rows, int labelWidth, int valueWidth, bool editable, QWidget *parent)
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
        setTabKeyNavigation(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                       | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                 : QAbstractItemView::NoEditTriggers);
        const QBrush fixedBackground = palette().brush(QPalette::Button);
        for (int row = 0; row < rows; ++row) {
            auto *label = new QTableWidgetItem;
            label->setFlags(Qt::ItemIsEnabled);
            label->setFont(app::ReplyGrid::labelFont());
            label->setBackground(fixedBackground);
            setItem(row, 0, label);
            auto *value = new QTableWidgetItem;
            value->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                     : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(row, 1, value);
        }
    }
};

enum Step {
    Fill = 1,           // labels and values, a long value, a note
    Focus = 2,          // keyboard focus (Tab): the first cell has it
    ClickValue = 4,     // a click on row 3's value
    ClickLabel = 8,     // a click on row 5's label
    ArrowDown = 16,     // then Down twice
    ScrollEnd = 32,     // scrolled to its last rows
    Disabled = 64,
    WideLabels = 128,   // the label column dragged 25 pixels wider
};

const char *const kLabels[] = {"短帧定界符", "长帧地址-1", "命令号", "数据长度", "响应码", "设备状态码",
                               "PV单位代码", "PV变量值-1", "组合->PV变量值", "制造商唯一标识ID"};
const char *const kValues[] = {"86", "A6", "01", "07", "00", "00", "0C", "41", "21.769", "VERY LONG VALUE TEXT 0123456789"};

} // namespace

class TestGridLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void samePixels_data();
    void samePixels();
    void cellsAndNotes();
    void keyboardAndEditing();
    void cellsReachAssistiveTechnology();
    void tooltipsShowNotes();
};

void TestGridLook::initTestCase()
{
    app::InstallFontSubstitutions();
}

void TestGridLook::samePixels_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("steps");
    const QSize tall(190, 575), short_(190, 200);
    QTest::addRow("empty") << 25 << tall << true << 0;
    QTest::addRow("filled") << 25 << tall << true << int(Fill);
    QTest::addRow("read-only filled") << 17 << tall << false << int(Fill);
    QTest::addRow("focus on first cell") << 25 << tall << true << int(Fill | Focus);
    QTest::addRow("value clicked") << 25 << tall << true << int(Fill | Focus | ClickValue);
    QTest::addRow("label clicked") << 25 << tall << true << int(Fill | Focus | ClickLabel);
    QTest::addRow("arrow keys") << 25 << tall << true << int(Fill | Focus | ClickValue | ArrowDown);
    QTest::addRow("scroll bar") << 25 << short_ << true << int(Fill);
    QTest::addRow("scrolled to the end") << 25 << short_ << true << int(Fill | ScrollEnd);
    QTest::addRow("disabled") << 25 << tall << true << int(Fill | Disabled);
    QTest::addRow("wider labels") << 25 << tall << true << int(Fill | WideLabels);
}

void TestGridLook::samePixels()
{
    QFETCH(int, rows);
    QFETCH(QSize, size);
    QFETCH(bool, editable);
    QFETCH(int, steps);

    // Both in a window with the main window's font, side by side.
    QWidget window;
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    window.setFont(font);
    window.resize(2 * size.width() + 30, size.height() + 20);
    // The window's keyboard focus starts elsewhere, as in the main window.
    QLineEdit first(&window);
    first.setGeometry(0, 0, 5, 5);
    ReferenceGrid reference(rows, 120, 60, editable, &window);
    app::ReplyGrid grid(rows, 120, 60, editable, &window);
    reference.setGeometry(QRect(QPoint(10, 10), size));
    grid.setGeometry(QRect(QPoint(size.width() + 20, 10), size));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(first.hasFocus());

    if (steps & Fill) {
        for (int row = 0; row < rows; ++row) {
            const QString label = QString::fromUtf8(kLabels[row % std::size(kLabels)]);
            const QString value = QString::fromUtf8(kValues[row % std::size(kValues)]);
            reference.item(row, 0)->setText(label);
            reference.item(row, 1)->setText(value);
            grid.setCell(0, row, label);
            grid.setCell(1, row, value);
        }
        reference.item(2, 1)->setToolTip(QStringLiteral("note"));
        grid.setNote(1, 2, QStringLiteral("note"));
    }
    if (steps & WideLabels) {
        reference.setColumnWidth(0, 145);
        grid.setColumnWidth(0, 145);
    }
    // One grid after the other has the keyboard, each pictured in its turn.
    auto cellCentre = [](int row, int column) { return QPoint(column == 0 ? 60 : 150, row * 22 + 11); };
    auto picture = [&](QAbstractScrollArea *g) {
        if (steps & Focus) {
            g->setFocus(Qt::TabFocusReason);
            if (!QTest::qWaitFor([g] { return g->hasFocus(); }, 2000))
                qWarning("the grid did not get the keyboard");
        }
        if (steps & ClickValue)
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCentre(3, 1));
        if (steps & ClickLabel)
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCentre(5, 0));
        if (steps & ArrowDown) {
            QTest::keyClick(g, Qt::Key_Down);
            QTest::keyClick(g, Qt::Key_Down);
        }
        if (steps & ScrollEnd)
            g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
        if (steps & Disabled)
            g->setEnabled(false);
        QApplication::processEvents();
        const QImage image = g->grab().toImage();
        first.setFocus();
        return image;
    };
    const QImage expected = picture(&reference);
    const QImage actual = picture(&grid);
    if (steps & Focus)
        QCOMPARE(grid.currentRow(), reference.currentRow());
    QCOMPARE(grid.verticalScrollBar()->isVisible(), reference.verticalScrollBar()->isVisible());
    QCOMPARE(grid.verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
    QCOMPARE(actual.size(), expected.size());
    if (actual != expected) {
        int differing = 0;
        QRect where;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                if (actual.pixel(x, y) != expected.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        const QString dir = QDir::tempPath() + QStringLiteral("/grid-look");
        QDir().mkpath(dir);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        expected.save(dir + QStringLiteral("/%1-expected.png").arg(tag));
        actual.save(dir + QStringLiteral("/%1-actual.png").arg(tag));
        QFAIL(qPrintable(QStringLiteral("%1 pixels differ within (%2,%3 %4x%5); pictures in %6")
                             .arg(differing).arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height()).arg(dir)));
    }
}

void TestGridLook::cellsAndNotes()
{
    app::ReplyGrid grid(4, 120, 60, true);
    QSignalSpy changed(&grid, &app::ReplyGrid::cellChanged);
    grid.setCell(1, 2, QStringLiteral("7C"));
    grid.setCell(1, 2, QStringLiteral("7C")); // no change, no signal
    grid.setNote(1, 2, QStringLiteral("device type"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(grid.cell(1, 2), QStringLiteral("7C"));
    QCOMPARE(grid.item(2, 1)->text(), QStringLiteral("7C"));
    QCOMPARE(grid.note(1, 2), QStringLiteral("device type"));
    QCOMPARE(grid.item(2, 1)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("device type"));
    QCOMPARE(grid.item(0, 0)->font(), app::ReplyGrid::labelFont());
    QCOMPARE(grid.item(0, 0)->flags(), Qt::ItemIsEnabled);
    // Outside the grid: nothing, and nothing breaks.
    grid.setCell(2, 0, QStringLiteral("x"));
    grid.setCell(1, 4, QStringLiteral("x"));
    QVERIFY(!grid.item(4, 1));
    QVERIFY(grid.cell(1, -1).isEmpty());
    grid.clearCells();
    QVERIFY(grid.cell(1, 2).isEmpty());
    QVERIFY(grid.note(1, 2).isEmpty());
    QVERIFY(grid.item(2, 1)->data(Qt::AccessibleDescriptionRole).toString().isEmpty());
}

void TestGridLook::keyboardAndEditing()
{
    QWidget window;
    app::ReplyGrid grid(25, 120, 60, true, &window);
    grid.setGeometry(0, 0, 190, 200);
    app::ReplyGrid readOnly(5, 120, 60, false, &window);
    readOnly.setGeometry(200, 0, 190, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid.setCell(1, 1, QStringLiteral("A6"));
    // The open editor: a closed one is hidden until it is deleted.
    auto editorOf = [](app::ReplyGrid &g) -> QLineEdit * {
        for (QLineEdit *edit : g.viewport()->findChildren<QLineEdit *>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    };

    // Keyboard focus lands on the first cell; arrows move, and keep the cell in sight.
    grid.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid.hasFocus());
    QCOMPARE(grid.currentRow(), 0);
    QCOMPARE(grid.currentColumn(), 0);
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(grid.currentColumn(), 1);
    QVERIFY(grid.isSelected(0, 1));
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.currentRow(), 24);
    QVERIFY(grid.visualRect(24, 1).bottom() < grid.viewport()->height());
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid.currentRow(), 0);
    QCOMPARE(grid.verticalScrollBar()->value(), 0);

    // F2 edits the value cell, Return keeps the text, Escape drops it; typing starts an edit.
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_F2);
    QLineEdit *editor = editorOf(grid);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("A6"));
    editor->setText(QStringLiteral("B7"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(grid.cell(1, 1), QStringLiteral("B7"));
    QTRY_VERIFY(grid.hasFocus());
    QTest::keyClicks(&grid, QStringLiteral("x"));
    editor = editorOf(grid);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(grid.cell(1, 1), QStringLiteral("B7"));
    // A double click on a value edits it, on a label never.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(150, 22 * 2 + 11));
    QTRY_VERIFY(editorOf(grid));
    QTest::keyClick(editorOf(grid), Qt::Key_Escape);
    QVERIFY(!editorOf(grid));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(60, 22 * 2 + 11));
    QVERIFY(!editorOf(grid));

    // A read-only grid never opens an editor.
    readOnly.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(readOnly.hasFocus());
    QTest::keyClick(&readOnly, Qt::Key_Right);
    QTest::keyClick(&readOnly, Qt::Key_F2);
    QTest::keyClicks(&readOnly, QStringLiteral("x"));
    QTest::mouseDClick(readOnly.viewport(), Qt::LeftButton, {}, QPoint(150, 11));
    QVERIFY(!editorOf(readOnly));
}

void TestGridLook::cellsReachAssistiveTechnology()
{
    QWidget window;
    app::ReplyGrid grid(3, 120, 60, true, &window);
    grid.setGeometry(0, 0, 190, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid.setCell(0, 1, QStringLiteral("长帧地址-1"));
    grid.setCell(1, 1, QStringLiteral("A6"));
    grid.setNote(1, 1, QStringLiteral("manufacturer ID"));

    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QVERIFY(table->tableInterface());
    QCOMPARE(table->tableInterface()->rowCount(), 3);
    QCOMPARE(table->tableInterface()->columnCount(), 2);
    QCOMPARE(table->childCount(), 6);
    // Each cell is a child, row by row, named by its text and described by its note.
    QAccessibleInterface *label = table->child(2);
    QAccessibleInterface *value = table->child(3);
    QVERIFY(label && value);
    QCOMPARE(label->role(), QAccessible::Cell);
    QCOMPARE(label->text(QAccessible::Name), QStringLiteral("长帧地址-1"));
    QCOMPARE(value->text(QAccessible::Name), QStringLiteral("A6"));
    QCOMPARE(value->text(QAccessible::Description), QStringLiteral("manufacturer ID"));
    QCOMPARE(value->parent(), table);
    QCOMPARE(table->indexOfChild(value), 3);
    QCOMPARE(value->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(value->tableCellInterface()->columnIndex(), 1);
    QCOMPARE(table->tableInterface()->cellAt(1, 1), value);
    QVERIFY(value->state().editable && !label->state().editable);
    QCOMPARE(table->childAt(value->rect().center().x(), value->rect().center().y()), value);
    // The cell with the keyboard is the table's focused child.
    grid.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid.hasFocus());
    grid.setCurrentCell(1, 1);
    QCOMPARE(table->focusChild(), value);
    QVERIFY(value->state().focused && value->state().selected);
}

void TestGridLook::tooltipsShowNotes()
{
    QWidget window;
    app::ReplyGrid grid(3, 120, 60, true, &window);
    grid.setGeometry(0, 0, 190, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid.setNote(1, 1, QStringLiteral("manufacturer ID"));
    auto hover = [&grid](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
    };
    hover(QPoint(150, 22 + 11));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("manufacturer ID"));
    // A cell without a note, or no cell at all, shows none.
    hover(QPoint(60, 22 + 11));
    QTRY_VERIFY(!QToolTip::isVisible());
    hover(QPoint(150, 22 * 3 + 11));
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TestGridLook)
#include "tst_grid_look.moc"
