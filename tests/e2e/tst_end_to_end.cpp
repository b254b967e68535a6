// The window against the simulated device through the real serial path on a pseudo-terminal.
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/protocol/format.h"
#include "hart/links/serial_link.h"

#include <QtTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using app::TForm1;
using testing::Bytes;
using testing::FakeLink;
using testing::RecordingLink;
using testing::ToHex;

namespace {

// The bound of each exchange's wait: the wait ends as soon as a complete reply is in, so only
// an exchange that gets no answer spends all of it.
constexpr auto kTestWait = std::chrono::milliseconds(2000);

// Hex text of a byte span, ready for QCOMPARE.
QString Hex(std::span<const hart::Byte> bytes) { return QString::fromStdString(ToHex(bytes)); }

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void identityByShortFrame();
    void writesReadBack_data();
    void writesReadBack();
    void pollAddressMovesTheDevice();
    void preambleCountChangesReplies();
    void fixedCurrentMode();

private:
    // Helpers that reach controls by object name; a missing control fails the check rather than
    // crashing.
    void click(const char *button);
    void type(const char *control, const QString &text);
    QString cell(const char *grid, int row, int column = 1) const;
    QString edit(const char *name) const { return m_form->find<QLineEdit>(name)->text(); }

    // A fresh simulator and window for each test function; m_wire points into the link the window
    // owns.
    std::unique_ptr<testing::SimProcess> m_sim;
    std::unique_ptr<TForm1> m_form;
    RecordingLink *m_wire = nullptr;
    // Filled by the installed error handler in place of error boxes; each check that an action
    // raised no error reads this list.
    QStringList m_errors;
    app::ErrorHandler m_previousHandler;
};

void TestEndToEnd::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-sim is not available (HART_SIM)");
    // Errors are collected as text for the whole test case; the handler replaced here is put back
    // in cleanupTestCase.
    m_previousHandler = app::SetErrorHandler([this](QWidget *, const QString &m) { m_errors << m; });
}

// Every case starts from a known device and a fresh window: its own simulator in its start-up
// state, COM3 open, nothing shown yet.
void TestEndToEnd::init()
{
    m_errors.clear();
    // Each case gets a new simulator with a primary variable of 20, so no case sees state another
    // case left behind.
    m_sim = std::make_unique<testing::SimProcess>(QStringList{"--turnaround", "0", "--pv", "20"});
    QVERIFY2(!m_sim->path().isEmpty(), "hart-sim did not start");
    qputenv("HART_COM3", m_sim->path().toLocal8Bit());
    auto serial = std::make_unique<hart::SerialLink>();
    // A pointer to the serial port is kept before ownership moves, because the wait condition
    // below reads from it.
    hart::SerialLink *port = serial.get();
    auto wire = std::make_unique<RecordingLink>(std::move(serial));
    m_wire = wire.get();
    // Peeks at the bytes waiting without consuming them, so the wait ends as soon as a complete
    // reply has arrived and the link can still read it.
    m_wire->until = [port] {
        const QByteArray waiting = port->port().peek(port->port().bytesAvailable());
        return testing::HoldsCompleteReply(
            std::span(reinterpret_cast<const hart::Byte *>(waiting.constData()), std::size_t(waiting.size())));
    };
    m_form = std::make_unique<TForm1>(std::move(wire));
    m_form->runner().setWait(kTestWait);
    // Button1 opens COM3; the case cannot go on unless that raised no error and the link is
    // active.
    click("Button1");
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QVERIFY(m_form->link().Active());
}

void TestEndToEnd::cleanup()
{
    // The window goes first, and with it the link and its port; m_wire would dangle otherwise.
    m_form.reset();
    m_wire = nullptr;
    // The simulator must exit with code 0.
    if (m_sim)
        QCOMPARE(m_sim->stop(), 0);
    m_sim.reset();
}

void TestEndToEnd::cleanupTestCase()
{
    app::SetErrorHandler(m_previousHandler);
}

void TestEndToEnd::click(const char *button)
{
    auto *b = m_form->find<QPushButton>(button);
    QVERIFY2(b, button);
    b->click();
}

// Fills a line edit, or the text of an editable combo box; a fixed combo box gets the item whose
// text matches. A control of neither kind fails the test.
void TestEndToEnd::type(const char *control, const QString &text)
{
    if (auto *edit = m_form->find<QLineEdit>(control))
        edit->setText(text);
    else if (auto *combo = m_form->find<QComboBox>(control); combo && combo->isEditable())
        combo->setEditText(text);
    else if (combo)
        combo->setCurrentIndex(combo->findText(text));
    else
        QFAIL(control);
}

QString TestEndToEnd::cell(const char *grid, int row, int column) const
{
    auto *g = m_form->find<app::ReplyGrid>(grid);
    // A missing grid yields text naming it, so the comparison fails and shows which grid was asked
    // for.
    return g ? g->cell(column, row) : QStringLiteral("<no grid %1>").arg(grid);
}

void TestEndToEnd::identityByShortFrame()
{
    // Command 0 must leave Edit1 as it is.
    m_form->find<QLineEdit>("Edit1")->setText("kept");
    // Only the command 0 exchange is recorded from here on.
    m_wire->writes.clear();
    m_wire->events.clear();
    click("Button3");
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));

    QCOMPARE(m_wire->writes.size(), std::size_t(1));
    // Ten preambles, then delimiter 02, address 80, command 00, byte count 00 and checksum 82,
    // which is 02 xor 80 xor 00 xor 00.
    QCOMPARE(Hex(m_wire->writes[0]), QString("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82"));
    using E = FakeLink::Event;
    // RTS is raised for the write and dropped before the link counts and reads the reply.
    QCOMPARE(m_wire->events, (std::vector<E>{E::RtsOn, E::Write, E::RtsOff, E::Count, E::Read}));
    QCOMPARE(edit("Edit1"), QString("kept"));
    QCOMPARE(edit("Edit2"), QString("24")); // 5 preambles + 19 bytes of reply

    const QStringList labels{"短帧定界符", "短帧地址", "命令号", "数据长度", "响应码", "设备状态码", "固定值",
                             "制造商唯一标识ID", "制造商设备类型", "前导符个数", "通用命令版本号", "设备版本",
                             "软件版本号", "硬件版本号/", "设备标志", "出厂ID-1", "出厂ID-2", "出厂ID-3", "校验码"};
    const QStringList values{"06", "80", "00", "0E", "00", "00", "FE", "66", "7C", "05", "05", "02",
                             "07", "08", "00", "03", "14", "39"};
    for (int row = 0; row < labels.size(); ++row)
        QCOMPARE(cell("AdvStringGrid1", row, 0), labels[row]);
    // The checksum cell must equal the xor of every reply byte before it, rows 0 to 17.
    hart::Byte checksum = 0;
    for (int row = 0; row < values.size(); ++row) {
        if (row == 5) { // device status depends on the device's state; take what it says
            checksum ^= hart::Byte(cell("AdvStringGrid1", row).toUInt(nullptr, 16));
            continue;
        }
        QCOMPARE(cell("AdvStringGrid1", row), values[row]);
        checksum ^= hart::Byte(values[row].toUInt(nullptr, 16));
    }
    // hart::Hex2 formats the byte the same way the grid does.
    QCOMPARE(cell("AdvStringGrid1", 18), QString::fromStdString(hart::Hex2(checksum)));
    // Rows 20 to 24 compose the long address from the identity above; the last four bytes are the
    // device type 7C and the three device ID bytes.
    const QStringList address{"A6", "7C", "03", "14", "39"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(cell("AdvStringGrid1", 20 + i, 0), QStringLiteral("组合->长帧地址-%1").arg(i + 1));
        QCOMPARE(cell("AdvStringGrid1", 20 + i), address[i]);
    }
    // Rows 19 and 25 are blank in both columns, setting the address block apart.
    for (int column = 0; column < 2; ++column) {
        QVERIFY(cell("AdvStringGrid1", 19, column).isEmpty());
        QVERIFY(cell("AdvStringGrid1", 25, column).isEmpty());
    }
}

// Each row: set the inputs, press the write button, press the read button, check read-back cells.
void TestEndToEnd::writesReadBack_data()
{
    QTest::addColumn<QStringList>("inputs");   // control, text, control, text, ...
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("cells");    // row, text, row, text, ...

    // The message comes back in upper case, eight characters to a cell.
    QTest::addRow("17 then 12: message")
        << QStringList{"Edit4", "bench test: simulated hart dev 1"} << "Button32" << "Button14" << "AdvStringGrid7"
        << QStringList{"36", "BENCH TE", "37", "ST: SIMU", "38", "LATED HA", "39", "RT DEV 1"};
    // A short tag or descriptor comes back padded with @: the 7-character tag fills its
    // 8-character cell with one @, and the 14-character descriptor spans two cells, ending in two.
    QTest::addRow("18 then 13: tag, descriptor, date")
        << QStringList{"Edit5", "PT-101A", "Edit6", "INLET PRESSURE", "Edit7", "2026", "Edit8", "12", "Edit9", "13"}
        << "Button7" << "Button15" << "AdvStringGrid8"
        << QStringList{"33", "PT-101A@", "35", "INLET PR", "36", "ESSURE@@", "37", "2026", "38", "12", "39", "13"};
    // 123456 is 01 E2 40 in hex; rows 10 to 12 show those bytes and row 15 the decimal number.
    QTest::addRow("19 then 16: final assembly number")
        << QStringList{"Edit10", "123456"} << "Button8" << "Button31" << "AdvStringGrid11"
        << QStringList{"10", "01", "11", "E2", "12", "40", "15", "123456"};
    QTest::addRow("49 then 14: sensor serial number")
        << QStringList{"Edit27", "654321"} << "Button36" << "Button29" << "AdvStringGrid9"
        << QStringList{"28", "654321"};
    QTest::addRow("34 then 15: damping")
        << QStringList{"Edit19", "2.5"} << "Button19" << "Button30" << "AdvStringGrid10"
        << QStringList{"34", "2.500"};
    QTest::addRow("35 then 15: range")
        << QStringList{"Edit20", "0C", "Edit21", "100.00", "Edit22", "-20.00"} << "Button20" << "Button30"
        << "AdvStringGrid10" << QStringList{"31", "0C", "32", "100.000", "33", "-20.000"};
    // ComboBox8 does not take typed text, so the item is picked by its text; row 11 shows the raw
    // code and row 30 its meaning.
    QTest::addRow("47 then 15: square root")
        << QStringList{"ComboBox8", "开方输出"} << "Button35" << "Button30" << "AdvStringGrid10"
        << QStringList{"11", "01", "30", "开方"};
    QTest::addRow("47 then 15: linear")
        << QStringList{"ComboBox8", "线性输出"} << "Button35" << "Button30" << "AdvStringGrid10"
        << QStringList{"11", "00", "30", "线性"};
    QTest::addRow("44 then 15: unit")
        << QStringList{"Edit29", "07"} << "Button38" << "Button30" << "AdvStringGrid10"
        << QStringList{"12", "07", "31", "07"};
    // Lower-case 0c is written, and command 1 reads it back as 0C.
    QTest::addRow("44 then 1: unit")
        << QStringList{"Edit29", "0c"} << "Button38" << "Button13" << "AdvStringGrid2"
        << QStringList{"10", "0C", "17", "0C"};
}

void TestEndToEnd::writesReadBack()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QString, grid);
    QFETCH(QStringList, cells);
    // Inputs come in control and text pairs.
    for (int i = 0; i + 1 < inputs.size(); i += 2)
        type(qPrintable(inputs[i]), inputs[i + 1]);
    click(qPrintable(write));
    click(qPrintable(read));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QCOMPARE(cell(qPrintable(grid), 8), QString("00")); // response code of the read
    // Cells come in row and text pairs; rows are decimal.
    for (int i = 0; i + 1 < cells.size(); i += 2)
        QCOMPARE(cell(qPrintable(grid), cells[i].toInt()), cells[i + 1]);
}

void TestEndToEnd::pollAddressMovesTheDevice()
{
    // The frame sends command 06 with the single data byte 05, and Edit1 then holds 74, the
    // frame's last byte.
    type("ComboBox2", "5");
    click("Button5");
    QCOMPARE(Hex(m_wire->writes.back()), QString("FF FF FF FF FF 82 A6 7C 03 14 39 06 01 05 74"));
    QCOMPARE(edit("Edit1"), QString("74"));
    QCOMPARE(cell("AdvStringGrid5", 10), QString("05"));
    QCOMPARE(cell("AdvStringGrid5", 13), QString("05"));

    // Command 0 polls address 0: no answer now, and its grid keeps the last identity.
    const QString before = cell("AdvStringGrid1", 7);
    click("Button3");
    QCOMPARE(edit("Edit2"), QString("0"));
    QCOMPARE(cell("AdvStringGrid1", 7), before);

    // Poll address 0 again, after which command 0 finds the device and its identity reaches row
    // 24.
    type("ComboBox2", "0");
    click("Button5");
    QCOMPARE(cell("AdvStringGrid5", 13), QString("00"));
    click("Button3");
    QCOMPARE(edit("Edit2"), QString("24"));
    QCOMPARE(cell("AdvStringGrid1", 24), QString("39"));
}

void TestEndToEnd::preambleCountChangesReplies()
{
    m_form->find<QLineEdit>("Edit1")->setText("kept");
    // Command 3B sent with data byte 08 sets the count of preambles the device puts before its
    // replies.
    type("Edit28", "8");
    click("Button37");
    QCOMPARE(Hex(m_wire->writes.back()), QString("FF FF FF FF FF 82 A6 7C 03 14 39 3B 01 08 44"));
    QCOMPARE(edit("Edit1"), QString("kept")); // a silent command
    // The grid shows that the command returned nothing.
    QCOMPARE(cell("AdvStringGrid35", 13), QString("没有返回"));

    click("Button13");
    // Row 0 holds 86 and row 6 the command number 01.
    QCOMPARE(edit("Edit2"), QString("24")); // 8 preambles + 16 bytes of reply
    QCOMPARE(cell("AdvStringGrid2", 0), QString("86"));
    QCOMPARE(cell("AdvStringGrid2", 6), QString("01"));

    type("Edit28", "5");
    click("Button37");
    click("Button13");
    // Back to 5 preambles: 5 + 16 = 21.
    QCOMPARE(edit("Edit2"), QString("21"));
}

void TestEndToEnd::fixedCurrentMode()
{
    // 12.0 fixes the loop current at 12 mA; the reply grid echoes it and the grid filled by
    // Button4 shows it too.
    type("ComboBox7", "12.0");
    click("Button23");
    QCOMPARE(cell("AdvStringGrid27", 16), QString("12.00"));
    click("Button4");
    QCOMPARE(cell("AdvStringGrid3", 20), QString("12.000"));
    // Status bit 08 is set while the current is fixed.
    QVERIFY(cell("AdvStringGrid3", 9).toUInt(nullptr, 16) & 0x08); // loop current fixed

    // 0.0 leaves fixed-current mode, so bit 08 clears.
    type("ComboBox7", "0.0");
    click("Button23");
    QCOMPARE(cell("AdvStringGrid27", 16), QString("0.00"));
    click("Button4");
    QVERIFY(!(cell("AdvStringGrid3", 9).toUInt(nullptr, 16) & 0x08));
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
