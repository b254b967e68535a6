// The window without a mouse and through assistive technology: the controls drawn on grids are
// reachable buttons and lists, Tab leaves a grid, every input box has a name; and the details a
// user sees or drags: tinted drop-down lists, resizable columns, link labels that act like links.
#include "fakes.h"

#include "app/contact.h"
#include "app/form1.h"
#include "app/reply_grid.h"
#include "pages/layout.h"

#include <QtTest>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using app::TForm1;

namespace {

// Every accessible object reachable from `root` by walking children, as AT-SPI and UI
// Automation walk them.
void Walk(QAccessibleInterface *root, QList<QAccessibleInterface *> &seen, int depth = 0)
{
    if (!root || depth > 40)
        return;
    seen << root;
    for (int i = 0; i < root->childCount(); ++i)
        Walk(root->child(i), seen, depth + 1);
}

QAccessibleInterface *Reached(const QList<QAccessibleInterface *> &seen, QObject *object)
{
    for (QAccessibleInterface *iface : seen)
        if (iface->object() == object)
            return iface;
    return nullptr;
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void onGridControlsAreAccessible_data();
    void onGridControlsAreAccessible();
    void onGridControlsKeepTheirPixels();
    void focusStartsOnThePagesAndTabLeavesGrids();
    void everyInputBoxHasAName();
    void dropDownListsAreTinted_data();
    void dropDownListsAreTinted();
    void onlyTheC2GridResizesColumns();
    void linkLabelsOpenOnLeftClickReleasedInside();
    void textsFitTheirBoxes();
};

void TestAccess::onGridControlsAreAccessible_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("text");
    QTest::addRow("Button13") << "Button13" << int(QAccessible::Button) << "C1 读";
    QTest::addRow("Button4") << "Button4" << int(QAccessible::Button) << "C2 读";
    QTest::addRow("Button28") << "Button28" << int(QAccessible::Button) << "C3 读";
    QTest::addRow("Button5") << "Button5" << int(QAccessible::Button) << "C6 写";
    QTest::addRow("ComboBox2") << "ComboBox2" << int(QAccessible::ComboBox) << "新Poll轮询地址：";
    QTest::addRow("Label1") << "Label1" << int(QAccessible::StaticText) << "新Poll轮询地址：";
    // The contact area's pictures, drawn when painted, are pictures still, as labels showing pixmaps were.
    for (const char *picture : {"Image6", "Image5", "Image4"})
        QTest::addRow("%s", picture) << picture << int(QAccessible::Graphic) << "";
}

void TestAccess::onGridControlsAreAccessible()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, text);
    TForm1 form(std::make_unique<testing::FakeLink>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *widget = form.control(name);
    QVERIFY(widget);

    QList<QAccessibleInterface *> seen;
    Walk(QAccessible::queryAccessibleInterface(&form), seen);
    QAccessibleInterface *iface = Reached(seen, widget);
    QVERIFY2(iface, "not reachable from the window's accessible tree");
    QCOMPARE(int(iface->role()), role);
    if (role == QAccessible::ComboBox) {
        // AT-SPI takes a list's name from its label relation, UI Automation from the name.
        QCOMPARE(widget->accessibleName(), text);
        bool labelled = false;
        for (const auto &relation : iface->relations(QAccessible::Label))
            labelled = labelled || relation.first->object() == form.control("Label1");
        QVERIFY(labelled);
    } else {
        QCOMPARE(iface->text(QAccessible::Name), text);
    }
    QVERIFY(!iface->state().invisible);
    if (role == QAccessible::Button) {
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing it through the accessible action runs the command.
        auto &link = static_cast<testing::FakeLink &>(form.link());
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(link.writes.size(), std::size_t(1));
    }
}

void TestAccess::onGridControlsKeepTheirPixels()
{
    // Drawn where they were: at their place on the grid, now as the group's children above it.
    TForm1 form(std::make_unique<testing::FakeLink>());
    struct Expected { const char *name; const char *grid; QRect onGrid; };
    const Expected expected[] = {
        {"Button13", "AdvStringGrid2", {39, 599, 89, 25}},
        {"Button4", "AdvStringGrid3", {39, 599, 89, 25}},
        {"Button28", "AdvStringGrid4", {39, 599, 89, 25}},
        {"Button5", "AdvStringGrid5", {39, 599, 89, 25}},
        {"ComboBox2", "AdvStringGrid5", {48, 496, 65, 21}},
    };
    for (const auto &e : expected) {
        QWidget *widget = form.control(e.name);
        QWidget *grid = form.control(e.grid);
        QVERIFY(widget && grid);
        QVERIFY(qobject_cast<QGroupBox *>(widget->parentWidget()));
        QCOMPARE(widget->parentWidget(), grid->parentWidget());
        QCOMPARE(widget->geometry(), e.onGrid.translated(grid->pos()));
        // Stacked above the grid.
        const QObjectList siblings = grid->parentWidget()->children();
        QVERIFY(siblings.indexOf(widget) > siblings.indexOf(grid));
    }
    QLabel *label = form.find<QLabel>("Label1");
    QCOMPARE(label->pos(), QPoint(32, 472) + form.control("AdvStringGrid5")->pos());
}

void TestAccess::focusStartsOnThePagesAndTabLeavesGrids()
{
    TForm1 form(std::make_unique<testing::FakeLink>());
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *pages = form.find<QTabWidget>("PageControl1");
    QVERIFY(pages->hasFocus() || pages->isAncestorOf(QApplication::focusWidget()));

    // Tab from a grid goes to the next control, not to the next cell.
    auto *grid = form.find<app::ReplyGrid>("AdvStringGrid5");
    QVERIFY(!grid->tabKeyNavigation());
    grid->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.control("ComboBox2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.control("Button5"));
    // And back again with Shift+Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.control("ComboBox2"));

    auto *c2 = form.find<app::ReplyGrid>("AdvStringGrid3");
    c2->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(c2->hasFocus());
    QTest::keyClick(c2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.control("Button4"));
}

void TestAccess::everyInputBoxHasAName()
{
    TForm1 form(std::make_unique<testing::FakeLink>());
    form.buildAllPages();
    // The command pages name each box after the caption listed before it.
    QCOMPARE(form.control("Edit4")->accessibleName(), QString("新Message信息(32字符)："));
    QCOMPARE(form.control("Edit8")->accessibleName(), QString("日期："));
    QCOMPARE(form.control("ComboBox8")->accessibleName(), QString("DA输出特性："));
    QCOMPARE(form.control("Edit1")->accessibleName(), QString("发送校验码"));
    QCOMPARE(form.control("Edit2")->accessibleName(), QString("返回字节长度"));
    QCOMPARE(form.control("ComboBox1")->accessibleName(), QString("串口设置"));
    QCOMPARE(form.control("Edit58")->accessibleName(), QString("制造商ID(16进制)"));
    QStringList unnamed;
    QList<QWidget *> inputs;
    for (QLineEdit *edit : form.findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            inputs << edit;
    for (QComboBox *combo : form.findChildren<QComboBox *>())
        inputs << combo;
    for (QWidget *input : inputs)
        if (input->accessibleName().isEmpty())
            unnamed << input->objectName();
    // Edit3 has no caption at all: nothing names it.
    QCOMPARE(unnamed, QStringList{"Edit3"});
}

void TestAccess::dropDownListsAreTinted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("ComboBox2") << "ComboBox2";
    QTest::addRow("ComboBox8") << "ComboBox8";
}

void TestAccess::dropDownListsAreTinted()
{
    QFETCH(QString, name);
    TForm1 form(std::make_unique<testing::FakeLink>());
    auto *combo = form.find<QComboBox>(name);
    QVERIFY(combo && !combo->isEditable());
    const QColor tint(192, 220, 192);
    QCOMPARE(combo->palette().color(QPalette::Button), tint);
    QCOMPARE(combo->palette().color(QPalette::Base), tint);
    // What is painted: the face left of the text holds the tint.
    const QImage face = combo->grab().toImage();
    QCOMPARE(face.pixelColor(4, face.height() / 2).rgb(), tint.rgb());
    QCOMPARE(face.pixelColor(4, 4).rgb(), tint.rgb());
    QCOMPARE(face.pixelColor(4, face.height() - 5).rgb(), tint.rgb());
}

void TestAccess::onlyTheC2GridResizesColumns()
{
    TForm1 form(std::make_unique<testing::FakeLink>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto drag = [](app::ReplyGrid *grid) {
        QWidget *viewport = grid->viewport();
        const int border = grid->columnWidth(0) - 1;
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(border, 30));
        QMouseEvent move(QEvent::MouseMove, QPointF(border + 25, 30), viewport->mapToGlobal(QPointF(border + 25, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(border + 25, 30));
    };
    auto *c2 = form.find<app::ReplyGrid>("AdvStringGrid3");
    QVERIFY(c2->columnsResizable());
    drag(c2);
    QCOMPARE(c2->columnWidth(0), 120 + 25 - 1);
    QCOMPARE(c2->columnWidth(1), 60);
    auto *c1 = form.find<app::ReplyGrid>("AdvStringGrid2");
    QVERIFY(!c1->columnsResizable());
    drag(c1);
    QCOMPARE(c1->columnWidth(0), 120);
}

void TestAccess::linkLabelsOpenOnLeftClickReleasedInside()
{
    QStringList opened;
    const auto previous = app::SetAddressOpener([&](const QString &address) { opened << address; });
    {
        TForm1 form(std::make_unique<testing::FakeLink>());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const char *name : {"Label45", "Label46"}) {
            auto *label = form.find<app::LinkLabel>(name);
            QVERIFY(label);
            opened.clear();
            const QPoint inside = label->rect().center();
            QTest::mouseClick(label, Qt::RightButton, {}, inside);
            QTest::mouseClick(label, Qt::MiddleButton, {}, inside);
            // Pressed inside, released outside.
            QTest::mousePress(label, Qt::LeftButton, {}, inside);
            QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() + 20, inside.y()));
            // Released inside without a press on the label.
            QTest::mouseRelease(label, Qt::LeftButton, {}, inside);
            QVERIFY2(opened.isEmpty(), name);
            QTest::mouseClick(label, Qt::LeftButton, {}, inside);
            QCOMPARE(opened.size(), 1);
        }
    }
    app::SetAddressOpener(previous);
}

void TestAccess::textsFitTheirBoxes()
{
    // Every start-up text of an input box and every button caption fits its box at the
    // specified size, with the window's fonts as installed.
    TForm1 form(std::make_unique<testing::FakeLink>());
    form.buildAllPages();
    form.show(); // lays the combo boxes' edit fields out
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList cut;
    for (QLineEdit *edit : form.findChildren<QLineEdit *>()) {
        if (edit->text().isEmpty())
            continue;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        // The text starts QLineEdit's inner margin in from the left and is clipped at the
        // contents' right edge.
        constexpr int kLineEditMargin = 2;
        const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width()
                         - margins.left() - margins.right() - kLineEditMargin;
        // Shown from its start: what matters is where the last glyph's ink ends.
        const int needed = edit->fontMetrics().tightBoundingRect(edit->text()).right() + 1;
        if (needed > room) {
            const QString owner = edit->objectName().isEmpty() ? edit->parentWidget()->objectName() : edit->objectName();
            cut << QStringLiteral("%1 \"%2\" %3>%4").arg(owner, edit->text()).arg(needed).arg(room);
        }
    }
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        if (needed > button->width() - 4)
            cut << QStringLiteral("%1 \"%2\"").arg(button->objectName(), button->text());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
