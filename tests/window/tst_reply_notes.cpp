// The explanations beside the reply rows: tooltip and accessible description of the value cells,
// after a scripted reply and after the grid is emptied; the header boxes' tooltips.
#include "fakes.h"

#include "app/form1.h"
#include "app/reply_grid.h"
#include "hart/protocol/frame.h"
#include "pages/layout.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using app::TForm1;
using hart::Byte;

namespace {

// Five preambles and a long-frame reply from the device at the fixed address.
testing::Bytes LongReception(Byte command, Byte code, Byte status, const QString &data)
{
    // Bytes 0 to 9 come before the data; the byte count at index 7 stays 0 until the data is
    // known, and the response code and status go at indexes 8 and 9.
    testing::Bytes reply{0x86, 0xA6, 0x7C, 0x03, 0x14, 0x39, command, 0, code, status};
    for (Byte b : testing::ParseHex(data.toStdString()))
        reply.push_back(b);
    // The count covers everything after index 7: the response code, the status and the data. With
    // data "12 34 56" the frame is 13 bytes long, so the count is 13 - 8 = 5, which the "byte
    // count" row expects as "05".
    reply[7] = Byte(reply.size() - 8);
    // The checksum is taken after the count is set and before the preambles go in, so it covers
    // the final count and no preamble.
    reply.push_back(hart::Checksum(reply));
    // The five 0xFF preambles are inserted last; the grid rows count from the delimiter, so row r
    // shows byte r of the frame as built above (row 8 the response code, row 9 the status, row 10
    // the first data byte).
    reply.insert(reply.begin(), 5, 0xFF);
    return reply;
}

// The caller writes the whole frame, byte count included; only the checksum and the preambles are
// added.
testing::Bytes ShortReception(const QString &reply)
{
    testing::Bytes bytes = testing::ParseHex(reply.toStdString());
    bytes.push_back(hart::Checksum(bytes));
    bytes.insert(bytes.begin(), 5, 0xFF);
    return bytes;
}

} // namespace

// Declared so that testing::Bytes can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(testing::Bytes)

class TestReplyNotes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void explainedRow_data();
    void explainedRow();
    void keptGridReplacesNotes();
    void headerBoxes();

private:
    void click(int command, const testing::Bytes &reception);
    app::ReplyGrid *grid(int command) const;

    std::unique_ptr<TForm1> m_form;
    // Points into the link that m_form owns after init, so it is usable only while m_form lives.
    testing::FakeLink *m_link = nullptr;
};

void TestReplyNotes::init()
{
    auto link = std::make_unique<testing::FakeLink>();
    // The pointer is taken before the move, because link is empty afterwards.
    m_link = link.get();
    m_form = std::make_unique<TForm1>(std::move(link));
    m_form->runner().setWait(std::chrono::milliseconds(0));
}

void TestReplyNotes::cleanup()
{
    // Destroying the form each time gives every test function a new link, new grids and empty
    // boxes.
    m_form.reset();
}

app::ReplyGrid *TestReplyNotes::grid(int command) const
{
    // The page entry of the command gives the grid's object name.
    return m_form->find<app::ReplyGrid>(QString::fromUtf8(pages::FindCommand(command)->grid.data()));
}

void TestReplyNotes::click(int command, const testing::Bytes &reception)
{
    // The script is queued before the click so that the request is answered with these bytes; an
    // empty script leaves the request unanswered.
    m_link->Script(reception);
    const auto button = pages::FindCommand(command)->button;
    auto *b = m_form->find<QPushButton>(QString::fromUtf8(button.data(), qsizetype(button.size())));
    QVERIFY(b);
    // The callers read the grid right after this returns, without waiting, so the whole exchange
    // has to finish inside the click.
    b->click();
}

// One row of each kind that has a meaning.
void TestReplyNotes::explainedRow_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<testing::Bytes>("reception");
    // A grid row; the checks look at its value cell, column 1, and every fragment has to appear in
    // that cell's note.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");      // the cell, as it always showed
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("response code, 35 RC 9") << 35 << LongReception(35, 9, 0, "") << 8 << "09"
        << QStringList{"09 = 9 下限值过高 (lower range value too high)", "错误 (error)"};
    QTest::newRow("response code, 35 RC 14") << 35
        << LongReception(35, 14, 0, "0C 42 20 00 00 00 00 00 00") << 8 << "0E"
        << QStringList{"span too small", "警告 (warning)"};
    QTest::newRow("communication error") << 41 << LongReception(41, 0x88, 0, "") << 8 << "88"
        << QStringList{"communication error", "longitudinal parity error"};
    QTest::newRow("device status 48") << 41 << LongReception(41, 0, 0x48, "") << 9 << "48"
        << QStringList{"configuration changed", "loop current fixed"};
    QTest::newRow("unit, hex row") << 44 << LongReception(44, 0, 0, "0C") << 10 << "0C"
        << QStringList{"0C = 12 kPa 千帕 (kilopascal)"};
    QTest::newRow("unit, combined row") << 44 << LongReception(44, 0, 0, "20") << 13 << "20"
        << QStringList{"°C", "degrees Celsius"};
    QTest::newRow("unit, reserved") << 44 << LongReception(44, 0, 0, "F3") << 10 << "F3"
        << QStringList{"manufacturer specific"};
    QTest::newRow("float") << 34 << LongReception(34, 0, 0, "41 9D 47 AE") << 16 << "19.66"
        << QStringList{"19.6599998", "full single precision"};
    QTest::newRow("float NaN") << 40 << LongReception(40, 0, 0, "7F A0 00 00") << 16 << "NAN"
        << QStringList{"not a number", "7F A0 00 00"};
    QTest::newRow("packed text") << 13
        << LongReception(13, 0, 0, "04 20 C4 82 08 20 " // "ABCD" then spaces
                                   "82 08 20 82 08 20 82 08 20 82 08 20 0F 03 7C") << 33 << "ABCD    "
        << QStringList{"\"ABCD␣␣␣␣\"", "4 个空格", "padding"};
    QTest::newRow("byte count") << 16 << LongReception(16, 0, 0, "12 34 56") << 7 << "05"
        << QStringList{"5 字节随后 (byte count)", "as expected"};
    QTest::newRow("long address, reply header") << 49 << LongReception(49, 0, 0, "03 14 39") << 1 << "A6"
        << QStringList{"primary", "manufacturer ID & 3F) 26", "long address"};
    QTest::newRow("transfer function") << 47 << LongReception(47, 0, 0, "01") << 13 << "01"
        << QStringList{"square root"};
    QTest::newRow("stale byte") << 14 << LongReception(14, 7, 0, "") << 20 << "00"
        << QStringList{"(stale)", "11 个字节"};
}

void TestReplyNotes::explainedRow()
{
    QFETCH(int, command);
    QFETCH(testing::Bytes, reception);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QStringList, fragments);

    app::ReplyGrid *g = grid(command);
    // Taken before the click so the test can show that a reply leaves the number of rows as it
    // was.
    const int rows = g->rowCount();
    click(command, reception);
    QCOMPARE(g->cell(1, row), text);
    QTableWidgetItem *item = g->item(row, 1);
    const QString note = item->toolTip();
    for (const QString &fragment : fragments)
        QVERIFY2(note.contains(fragment), qPrintable(note));
    // The assistive description has to be the tooltip, word for word.
    QCOMPARE(item->data(Qt::AccessibleDescriptionRole).toString(), note);
    QVERIFY(g->item(row, 0)->toolTip().isEmpty());
    QCOMPARE(g->rowCount(), rows);

    // The next click empties the grid (silence here): the explanation goes with the text.
    QCOMPARE(pages::FindCommand(command)->policy, hart::GridPolicy::EmptyAfterReception);
    click(command, {});
    QCOMPARE(g->cell(1, row), QString());
    // The item taken before the second click is read again, so the emptying has to keep the same
    // QTableWidgetItem and clear its text and note.
    QVERIFY(item->toolTip().isEmpty());
    QVERIFY(item->data(Qt::AccessibleDescriptionRole).toString().isEmpty());
}

void TestReplyNotes::keptGridReplacesNotes()
{
    // Commands 0-6 keep their grid: silence leaves text and note, a new reply replaces both.
    app::ReplyGrid *g = grid(1);
    click(1, LongReception(1, 0, 0, "0C 41 9D 47 AE"));
    QVERIFY(g->note(1, 17).contains("kPa"));
    // Unlike the pages in explainedRow, silence here leaves the earlier text and note in place.
    click(1, {});
    QCOMPARE(g->cell(1, 17), QString("0C"));
    QVERIFY(g->note(1, 17).contains("kPa"));
    // Response code 8 and a new unit byte: the unit note is replaced rather than added to, and row
    // 8 gets a note of its own.
    click(1, LongReception(1, 8, 0, "27 41 9D 47 AE"));
    QCOMPARE(g->cell(1, 17), QString("27"));
    QVERIFY(g->note(1, 17).contains("milliamperes"));
    QVERIFY(!g->note(1, 17).contains("kPa"));
    QVERIFY(g->note(1, 8).contains("update failure"));
    QCOMPARE(g->item(17, 1)->data(Qt::AccessibleDescriptionRole).toString(), g->note(1, 17));

    // Command 0's long address rows say how the address is composed.
    app::ReplyGrid *g0 = grid(0);
    // The count byte 0E is 14: the two status bytes plus the twelve data bytes that follow them.
    click(0, ShortReception("06 80 00 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 39"));
    QCOMPARE(g0->cell(1, 20), QString("A6"));
    QVERIFY(g0->note(1, 20).contains("manufacturer ID"));
    QVERIFY(g0->note(1, 21).contains("device type"));
    QVERIFY(g0->note(1, 24).contains("设备ID第3字节"));
    QVERIFY(g0->note(1, 10).contains("HART 5"));
    QVERIFY(g0->note(1, 19).isEmpty());
}

void TestReplyNotes::headerBoxes()
{
    auto *edit1 = m_form->find<QLineEdit>("Edit1");
    auto *edit2 = m_form->find<QLineEdit>("Edit2");
    QVERIFY(edit1->toolTip().contains("request checksum"));
    QVERIFY(edit2->toolTip().contains("bytes received"));
    // Both boxes are still empty because no exchange has taken place since init built the form.
    QVERIFY(edit1->text().isEmpty() && edit2->text().isEmpty());
}

QTEST_MAIN(TestReplyNotes)
#include "tst_reply_notes.moc"
