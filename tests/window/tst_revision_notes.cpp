// The explanations of a HART 6/7 reply: the grids show the bytes exactly as they always did,
// and the tooltips and accessible descriptions say what each byte is in the reply's revision.
#include "fakes.h"

#include "app/form1.h"
#include "app/reply_grid.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frame.h"
#include "pages/layout.h"

#include <QPushButton>
#include <QtTest>

using hart::Byte;

namespace {

// A short-frame command 0 reply from poll address 0: status 00 00 and `data`.
testing::Bytes Identity(const QString &data)
{
    testing::Bytes reply{0x06, 0x80, 0x00, 0x00, 0x00, 0x00};
    for (Byte b : testing::ParseHex(data.toStdString()))
        reply.push_back(b);
    reply[3] = Byte(reply.size() - 4);
    reply.push_back(hart::Checksum(reply));
    reply.insert(reply.begin(), 5, 0xFF);
    return reply;
}

testing::Bytes LongReception(Byte command, Byte status, const QString &data)
{
    testing::Bytes reply{0x86, 0xA6, 0x7C, 0x03, 0x14, 0x39, command, 0, 0, status};
    for (Byte b : testing::ParseHex(data.toStdString()))
        reply.push_back(b);
    reply[7] = Byte(reply.size() - 8);
    reply.push_back(hart::Checksum(reply));
    reply.insert(reply.begin(), 5, 0xFF);
    return reply;
}

const QString kHart5 = "FE 66 7C 05 05 02 07 08 00 03 14 39";
const QString kHart6 = "FE 66 7C 05 06 02 07 08 00 03 14 39 05 03 00 04 02";
const QString kHart7 = "FE E0 7C 05 07 02 07 08 00 03 14 39 05 03 00 04 02 00 66 00 66 01";

} // namespace

class TestRevisionNotes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void identity_data();
    void identity();
    void cellsAsAlways();
    void pastTheOldLayout();
    void statusBitsPointOn();

private:
    app::ReplyGrid *click(int command, const testing::Bytes &reception);

    std::unique_ptr<app::TForm1> m_form;
    testing::FakeLink *m_link = nullptr;
};

void TestRevisionNotes::init()
{
    auto link = std::make_unique<testing::FakeLink>();
    m_link = link.get();
    m_form = std::make_unique<app::TForm1>(std::move(link));
    m_form->runner().setWait(std::chrono::milliseconds(0));
}

void TestRevisionNotes::cleanup() { m_form.reset(); }

app::ReplyGrid *TestRevisionNotes::click(int command, const testing::Bytes &reception)
{
    m_link->Script(reception);
    const auto *page = pages::FindCommand(command);
    auto *button = m_form->find<QPushButton>(QString::fromUtf8(page->button.data(), qsizetype(page->button.size())));
    button->click();
    return m_form->find<app::ReplyGrid>(QString::fromUtf8(page->grid.data()));
}

// Command 0's rows by revision: what the note says first, and what it must not say.
void TestRevisionNotes::identity_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("fragments");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("HART 7 byte 1") << kHart7 << 7
        << QStringList{"HART 7", "data byte 1", "expanded_device_type", "upper byte of 2", "57468",
                       "manufacturer ID"} << QStringList{};
    QTest::newRow("HART 7 byte 2") << kHart7 << 8
        << QStringList{"HART 7", "expanded_device_type", "lower byte of 2"} << QStringList{};
    QTest::newRow("HART 7 byte 12, the HART 5 checksum row") << kHart7 << 18
        << QStringList{"HART 7", "data byte 12", "response_preambles", "= 5"} << QStringList{"checksum"};
    QTest::newRow("HART 7 device ID") << kHart7 << 16 << QStringList{"HART 7", "device_id", "byte 2 of 3"} << QStringList{};
    QTest::newRow("HART 7 long address from byte 1") << kHart7 << 20
        << QStringList{"HART 7", "expanded_device_type", "long address"} << QStringList{};
    QTest::newRow("HART 6 byte 1") << kHart6 << 7
        << QStringList{"HART 6", "manufacturer_id", "= 102"} << QStringList{"expanded"};
    QTest::newRow("HART 6 byte 12") << kHart6 << 18 << QStringList{"HART 6", "response_preambles"} << QStringList{};
    QTest::newRow("HART 5 byte 1") << kHart5 << 7 << QStringList{"manufacturer ID"}
        << QStringList{"HART 6", "HART 7", "expanded", "data byte"};
    QTest::newRow("HART 5 checksum") << kHart5 << 18 << QStringList{"checksum"} << QStringList{"HART 7", "data byte"};
}

void TestRevisionNotes::identity()
{
    QFETCH(QString, data);
    QFETCH(int, row);
    QFETCH(QStringList, fragments);
    QFETCH(QStringList, absent);

    app::ReplyGrid *g = click(0, Identity(data));
    const QString note = g->note(1, row);
    for (const QString &fragment : fragments)
        QVERIFY2(note.contains(fragment), qPrintable(note));
    for (const QString &fragment : absent)
        QVERIFY2(!note.contains(fragment), qPrintable(note));
    QCOMPARE(g->item(row, 1)->data(Qt::AccessibleDescriptionRole).toString(), note);
    // Every data row of a HART 7 reply says HART 7.
    if (data == kHart7)
        for (int r = 6; r <= 18; ++r)
            QVERIFY2(g->note(1, r).contains("HART 7"), qPrintable(QString::number(r) + ": " + g->note(1, r)));
}

// The cells show the bytes exactly as before, whatever the revision: the labels and texts
// of a HART 7 reply are those of the same bytes read without revision notes.
void TestRevisionNotes::cellsAsAlways()
{
    for (const QString &data : {kHart5, kHart6, kHart7}) {
        app::ReplyGrid *g = click(0, Identity(data));
        const testing::Bytes reception = Identity(data);
        for (int r = 0; r < 19; ++r)
            QCOMPARE(g->cell(1, r), QString::fromStdString(hart::HexBytes(std::span(reception).subspan(std::size_t(5 + r), 1))));
        QCOMPARE(g->cell(0, 18), QString::fromUtf8("校验码"));
        QCOMPARE(g->cell(0, 7), QString::fromUtf8("制造商唯一标识ID"));
    }
}

// A command 3 reply with SV to QV: the rows past the HART 5 layout say what they are.
void TestRevisionNotes::pastTheOldLayout()
{
    app::ReplyGrid *g = click(3, LongReception(3, 0, "41 00 00 00 0C 41 20 00 00 20 41 BC 00 00 20 41 FA 00 00 3A 41 B0 00 00"));
    QCOMPARE(g->cell(1, 19), QString("20"));
    QVERIFY2(g->note(1, 19).contains("HART 6/7") && g->note(1, 19).contains("sv_unit") && g->note(1, 19).contains("°C"),
             qPrintable(g->note(1, 19)));
    QVERIFY(!g->note(1, 14).contains("HART 6/7")); // the PV unit is the same in every revision
    // A HART 5 reply of 9 data bytes keeps its notes as they were.
    g = click(3, LongReception(3, 0, "41 00 00 00 0C 41 20 00 00"));
    QVERIFY(g->note(1, 19).contains("checksum"));
    QVERIFY(!g->note(1, 19).contains("HART 6/7"));
}

// "More status available" points at command 48, "configuration changed" at command 38.
void TestRevisionNotes::statusBitsPointOn()
{
    app::ReplyGrid *g = click(41, LongReception(41, 0x50, ""));
    QCOMPARE(g->cell(1, 9), QString("50"));
    const QString note = g->note(1, 9);
    QVERIFY2(note.contains("more status available") && note.contains("read command 48"), qPrintable(note));
    QVERIFY2(note.contains("configuration changed") && note.contains("command 38 resets it"), qPrintable(note));
    g = click(41, LongReception(41, 0x01, ""));
    QVERIFY(!g->note(1, 9).contains("command 48") && !g->note(1, 9).contains("command 38"));
}

QTEST_MAIN(TestRevisionNotes)
#include "tst_revision_notes.moc"
