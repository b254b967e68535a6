// The all-commands page against a simulated HART 7 device on a pseudo-terminal: command 0 from
// page 1, then the catalogue's commands, a raw command and a user-described command from the
// page, every cell explained.
#include "error_boxes.h"
#include "fakes.h"
#include "sim_process.h"

#include "app/all_commands_page.h"
#include "app/form1.h"
#include "app/guard.h"
#include "hart/links/serial_link.h"

#include <QtTest>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using app::TForm1;
using testing::RecordingLink;
using testing::ToHex;

namespace {

// The bound of each exchange's wait on the simulator, which runs with turnaround 0; an exchange
// nobody answers, like rawCommand's first send, spends all of it.
constexpr auto kTestWait = std::chrono::milliseconds(250);

// Command 48's bytes: device-specific byte 0 with bit 2 set, extended status 11 (maintenance
// required, outside its limits), standardized status 0 81 (simulation active, configuration
// locked), the rest clear.
const QString kMoreStatus = "04 00 00 00 00 00 11 00 81 00 00 00 00 00";

// One simulated device on a pty behind COM3 and the window with the port open, aimed at fixed long
// address 0. If the simulator gives no path, the constructor stops early and `form` stays null,
// which each test checks through `bench.form`.
struct Bench {
    explicit Bench(const QStringList &simArguments) : sim(QStringList{"--turnaround", "0"} + simArguments)
    {
        if (sim.path().isEmpty())
            return;
        // COM3 must point at the pty before Button1 opens the port.
        qputenv("HART_COM3", sim.path().toLocal8Bit());
        // The form takes ownership of the recording link; `wire` keeps a plain pointer into it so
        // tests can read the bytes written.
        auto recording = std::make_unique<RecordingLink>(std::make_unique<hart::SerialLink>());
        wire = recording.get();
        form = std::make_unique<TForm1>(std::move(recording));
        form->runner().setWait(kTestWait);
        // The window starts aimed at fixed long address 0, where nothing answers until command 0
        // finds the device and its address is adopted.
        form->setTarget({hart::FixedLongAddress, 0}, true);
        form->find<QPushButton>("Button1")->click();
    }

    // The page is added to the tabs only when shown, and it is then the last tab.
    void showPage()
    {
        form->allCommands().setShown(true);
        auto *pages = form->find<QTabWidget>("PageControl1");
        pages->setCurrentIndex(pages->count() - 1);
    }

    QTableWidget *list() const { return form->find<QTableWidget>("AllCommandsList"); }
    QTableWidget *reply() const { return form->find<QTableWidget>("AllCommandsReply"); }

    // Looks for the decimal command number in the list's first column and selects that row, which
    // also fills the page's request fields. Returns false when the catalogue does not list the
    // number.
    bool choose(int number)
    {
        for (int row = 0; row < list()->rowCount(); ++row)
            if (list()->item(row, 0)->text() == QString::number(number)) {
                list()->selectRow(row);
                return true;
            }
        return false;
    }

    // Selects the command and presses Send, so the request goes out with whatever the page's
    // fields hold.
    void send(int number)
    {
        QVERIFY2(choose(number), qPrintable(QString::number(number)));
        form->find<QPushButton>("AllCommandsSend")->click();
    }

    // The reply grid's row named `name`: its raw bytes, value and accessible description.
    struct Row {
        QString raw, value, description;
    };
    // Takes the first reply row whose first column equals `name`: column 1 holds the raw bytes,
    // column 2 the value, and the description comes from column 2's accessible role. Returns
    // nullopt when no row has that name.
    std::optional<Row> row(const QString &name) const
    {
        for (int r = 0; r < reply()->rowCount(); ++r)
            if (reply()->item(r, 0)->text() == name)
                return Row{reply()->item(r, 1)->text(), reply()->item(r, 2)->text(),
                           reply()->item(r, 2)->data(Qt::AccessibleDescriptionRole).toString()};
        return std::nullopt;
    }

    // Declared first, so the simulator starts before the constructor body reads its path and is
    // destroyed last, after the window has closed its port.
    testing::SimProcess sim;
    RecordingLink *wire = nullptr;
    std::unique_ptr<TForm1> form;
};

} // namespace

class TestAllCommandsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void moreStatusAfterCommandZero();
    void commands();
    void rawCommand();
    void userDescription();

private:
    std::optional<testing::ErrorBoxes> m_boxes; // the error boxes of the test function running
};

void TestAllCommandsEndToEnd::init()
{
    // Each test function is skipped when no simulator is configured.
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-sim is not available (HART_SIM)");
    // Fresh for each test function and reset in cleanup, so a test sees only the error boxes it
    // raised itself.
    m_boxes.emplace();
}

void TestAllCommandsEndToEnd::cleanup()
{
    m_boxes.reset();
}

void TestAllCommandsEndToEnd::moreStatusAfterCommandZero()
{
    // Runs the simulator as a revision 7 device that answers command 48 with kMoreStatus.
    Bench bench({"--revision", "7", "--more-status", kMoreStatus});
    QVERIFY(bench.form && bench.form->link().Active());
    bench.showPage();
    auto *device = bench.form->find<QLabel>("AllCommandsDevice");
    // Before any command 0 reply, the page decodes status as HART 5.
    QVERIFY(device->text().startsWith("尚未收到命令0应答：按 HART 5 解读"));

    // Command 0 is sent from page 1 (tab 0); its reply gives the page the device's revision.
    bench.form->find<QTabWidget>("PageControl1")->setCurrentIndex(0);
    bench.form->find<QPushButton>("Button3")->click(); // 短帧C0 读
    QVERIFY(m_boxes->messages.isEmpty());
    QVERIFY2(device->text().startsWith("HART 7 · 扩展设备类型 "), qPrintable(device->text()));

    bench.showPage();
    // Command 48 is 30 in hex, which is what the command-number row shows.
    bench.send(48);
    QVERIFY2(m_boxes->messages.isEmpty(), qPrintable(m_boxes->messages.join('\n')));
    QCOMPARE(bench.row("命令号")->raw, QString("30"));
    QVERIFY(bench.row("设备状态码")->description.contains("有更多状态可读"));
    QVERIFY(bench.row("校验码")->description.contains("一致 (checksum ok)"));

    // Extended status 11 hex is 17: bits 01 and 10 are set, and the description names each of them
    // and states the revision used to decode them.
    const auto extended = bench.row("扩展设备状态");
    QVERIFY(extended);
    QCOMPARE(extended->raw, QString("11"));
    QCOMPARE(extended->value, QString("17 · maintenance required, outside its limits"));
    QVERIFY(extended->description.contains("01 需要维护 (maintenance required)"));
    QVERIFY(extended->description.contains("10 超出规格 (outside its limits)"));
    QVERIFY(extended->description.contains("按 HART 7 解读"));
    // 81 hex sets bits 01 and 80, each named, while standardized status 1 has no bit set.
    const auto standardized = bench.row("标准状态0");
    QCOMPARE(standardized->raw, QString("81"));
    QVERIFY(standardized->description.contains("01 仿真激活 (simulation active)"));
    QVERIFY(standardized->description.contains("80 设备组态已锁定 (device configuration locked)"));
    QVERIFY(bench.row("标准状态1")->description.contains("00 无位置位 (no bit set)"));
    // The six device-specific bytes share one row; byte 0, 04, has only bit 2 set.
    const auto specific = bench.row("设备特定状态 (0-5)");
    QCOMPARE(specific->raw, QString("04 00 00 00 00 00"));
    QVERIFY(specific->description.contains("字节0 04 置位的位 (bits set): 位2 (04)"));
    QVERIFY(specific->description.contains("字节1 00 无位置位 (no bit set)"));
    // The tooltip says the same as the accessible description.
    const int at = bench.reply()->findItems("扩展设备状态", Qt::MatchExactly).first()->row();
    QCOMPARE(bench.reply()->item(at, 2)->toolTip(), extended->description);
}

void TestAllCommandsEndToEnd::commands()
{
    Bench bench({"--revision", "7"});
    QVERIFY(bench.form && bench.form->link().Active());
    // Command 0 comes first so that the device is known as revision 7, which is what gives command
    // 9 its timestamp row.
    bench.form->find<QPushButton>("Button3")->click();
    bench.showPage();

    // Command 9 with its default slots: PV to QV.
    bench.send(9);
    QVERIFY2(m_boxes->messages.isEmpty(), qPrintable(m_boxes->messages.join('\n')));
    QCOMPARE(QString::fromStdString(ToHex(bench.wire->writes.back())).section(' ', 11, 16),
             QString("09 04 F6 F7 F8 F9"));
    QCOMPARE(bench.row("槽0设备变量代码")->raw, QString("F6"));
    QVERIFY(bench.row("槽0设备变量代码")->description.contains("主变量 (primary variable)"));
    QVERIFY(bench.row("槽0单位代码")->description.contains("单位代码 (units code)"));
    QVERIFY(bench.row("时间戳")); // HART 7 only

    // Command 22 writes the long tag, 20 reads it back.
    bench.send(22);
    // Command 22's long tag has no default, so Send is refused with a message, which is cleared
    // before the real send.
    QCOMPARE(m_boxes->messages, QStringList{"needs a value: the field has no default."});
    m_boxes->messages.clear();
    // Each request field's control is named AllCommandsField_ followed by the field's name.
    qobject_cast<QLineEdit *>(bench.form->control("AllCommandsField_long_tag"))->setText("BENCH-7 Ü");
    bench.form->find<QPushButton>("AllCommandsSend")->click();
    QVERIFY2(m_boxes->messages.isEmpty(), qPrintable(m_boxes->messages.join('\n')));
    QCOMPARE(bench.row("响应码")->raw, QString("00"));
    bench.send(20);
    // The nine characters written come back with 23 padding bytes after them, and the value says
    // so.
    QCOMPARE(bench.row("长位号")->value, QString("BENCH-7 Ü · 23 trailing NUL bytes and spaces are padding"));
    QVERIFY(bench.row("长位号")->description.contains("trailing NUL bytes and spaces are padding"));
    // Command 20 is 14 in hex.
    QCOMPARE(bench.row("命令号")->raw, QString("14"));
    QVERIFY(!bench.row("命令号")->description.isEmpty());
}

void TestAllCommandsEndToEnd::rawCommand()
{
    Bench bench({"--revision", "7"});
    QVERIFY(bench.form && bench.form->link().Active());
    bench.showPage();
    // Nobody answers at the window's fixed address: the grid says so.
    bench.form->find<QLineEdit>("AllCommandsRawNumber")->setText("1");
    bench.form->find<QPushButton>("AllCommandsRawSend")->click();
    QCOMPARE(bench.row("应答")->value, QString("无应答"));

    bench.form->find<QTabWidget>("PageControl1")->setCurrentIndex(0);
    bench.form->find<QPushButton>("Button3")->click(); // the device's address is adopted
    bench.showPage();
    // The number field still holds 1, so this sends command 1 again, now to the adopted address.
    bench.form->find<QPushButton>("AllCommandsRawSend")->click();
    QVERIFY2(m_boxes->messages.isEmpty(), qPrintable(m_boxes->messages.join('\n')));
    QCOMPARE(bench.row("命令号")->raw, QString("01"));
    QCOMPARE(bench.row("数据")->raw.split(' ').size(), 5); // unit code and PV, not decoded

    // Above 255 through command 31; the device does not know it.
    bench.form->find<QLineEdit>("AllCommandsRawNumber")->setText("300");
    // Mixed-case hex is accepted: 0a0B goes out as 0A 0B.
    bench.form->find<QLineEdit>("AllCommandsRawData")->setText("0a0B");
    // Return in the data field sends, just as the button does.
    QTest::keyClick(bench.form->find<QLineEdit>("AllCommandsRawData"), Qt::Key_Return);
    const QString sent = QString::fromStdString(ToHex(bench.wire->writes.back()));
    // 300 does not fit one byte, so the frame carries command 1F (31) with the number 300 as 01 2C
    // ahead of the typed data, and a byte count of 4.
    QCOMPARE(sent.section(' ', 11, 16), QString("1F 04 01 2C 0A 0B"));
    QCOMPARE(bench.row("命令号")->raw, QString("1F"));
    // The device does not know command 300, so the response code is not 00.
    QVERIFY(bench.row("响应码")->raw != QString("00"));

    // Refused, nothing sent.
    const auto writes = bench.wire->writes.size();
    bench.form->find<QLineEdit>("AllCommandsRawNumber")->setText("65536");
    bench.form->find<QPushButton>("AllCommandsRawSend")->click();
    // 65535 is the highest number accepted.
    QCOMPARE(m_boxes->messages, QStringList{"'65536' is out of range 0-65535."});
    bench.form->find<QLineEdit>("AllCommandsRawNumber")->setText("1");
    bench.form->find<QLineEdit>("AllCommandsRawData")->setText("0G");
    bench.form->find<QPushButton>("AllCommandsRawSend")->click();
    // The first message is still there from the range error; the hex error is the second.
    QCOMPARE(m_boxes->messages.size(), 2);
    QVERIFY(m_boxes->messages[1].contains("is not data bytes in hexadecimal"));
    QCOMPARE(bench.wire->writes.size(), writes);
}

void TestAllCommandsEndToEnd::userDescription()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // Saved so the environment can be restored once the page has read its command descriptions.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    Bench bench({"--revision", "7"});
    QVERIFY(bench.form && bench.form->link().Active());
    bench.form->find<QPushButton>("Button3")->click();
    // Command 0 has filled in the device's manufacturer and device type, which the description
    // file must match to apply.
    const auto device = bench.form->allCommands().memory().device;
    QVERIFY(device);

    // This device's own layout of command 12 (its message: a word and the rest), and a command
    // of its own.
    QVERIFY(QDir().mkpath(config.path() + "/hart-tool/commands"));
    QFile file(config.path() + "/hart-tool/commands/bench.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Gives command 12 this device's own reply layout, 4 packed characters then 21 raw bytes, and
    // adds command 140 with a one-byte request defaulting to 1 and a 16-bit reply.
    file.write(QString(R"({"manufacturer": %1, "device_type": %2, "commands": [
        {"number": 12, "title": "read message words", "title_zh": "读消息分段",
         "reply": [{"name": "first_word", "label": "首词", "type": "packed", "chars": 4},
                   {"name": "rest", "label": "其余", "type": "bytes", "size": 21}]},
        {"number": 140, "title": "read bench counter", "title_zh": "读试验计数",
         "request": [{"name": "which", "label": "计数器", "type": "u8", "min": 1, "max": 2, "default": 1}],
         "reply": [{"name": "count", "label": "计数", "type": "u16"}]}]})")
                   .arg(device->manufacturer)
                   .arg(device->deviceType)
                   .toUtf8());
    file.close();

    // The page reads the description files when it is shown, so the configuration directory can be
    // restored right afterwards.
    bench.showPage();
    qputenv("XDG_CONFIG_HOME", previous);
    QVERIFY(bench.choose(140));
    // The list's second column shows the title_zh text.
    QCOMPARE(bench.list()->selectedItems().value(1)->text(), QString("读试验计数"));
    QCOMPARE(qobject_cast<QLineEdit *>(bench.form->control("AllCommandsField_which"))->text(), QString("1"));
    bench.send(12);
    QVERIFY2(m_boxes->messages.isEmpty(), qPrintable(m_boxes->messages.join('\n')));
    QVERIFY(bench.row("首词"));
    // Packed characters take 6 bits each, so 4 characters fill 3 bytes.
    QCOMPARE(bench.row("首词")->raw.split(' ').size(), 3);
    QCOMPARE(bench.row("其余")->raw.split(' ').size(), 21);
    // The description names the field as it is named in the file.
    QVERIFY(bench.row("首词")->description.contains("first_word"));
}

QTEST_MAIN(TestAllCommandsEndToEnd)
#include "tst_all_commands_e2e.moc"
