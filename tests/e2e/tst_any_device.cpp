// The window with a device whose identity is not the default one, and the third device of a
// multidrop loop: command 0 finds it, its long address is adopted, and every long-frame command
// of every page then gets that device's reply in its grid.
#include "error_boxes.h"
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "app/target_menu.h"
#include "hart/protocol/format.h"
#include "hart/links/serial_link.h"
#include "pages/layout.h"

#include <QtTest>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>
#include <optional>

using app::TForm1;
using testing::RecordingLink;
using testing::ToHex;

namespace {

// Long enough for the simulator (turnaround 0) to answer, also under the sanitizers.
constexpr auto kTestWait = std::chrono::milliseconds(250);

// One simulated device on a pty behind COM3 and the window with the port open.
struct Bench {
    explicit Bench(const QStringList &simArguments)
        : sim(QStringList{"--turnaround", "0"} + simArguments)
    {
        if (sim.path().isEmpty())
            return;
        qputenv("HART_COM3", sim.path().toLocal8Bit());
        auto recording = std::make_unique<RecordingLink>(std::make_unique<hart::SerialLink>());
        wire = recording.get();
        form = std::make_unique<TForm1>(std::move(recording));
        form->runner().setWait(kTestWait);
        form->find<QPushButton>("Button1")->click();
    }

    QString cell(std::string_view grid, int row) const
    {
        return form->find<app::ReplyGrid>(QString::fromUtf8(grid.data(), qsizetype(grid.size())))->cell(1, row);
    }

    testing::SimProcess sim;
    RecordingLink *wire = nullptr;
    std::unique_ptr<TForm1> form;
};

} // namespace

class TestAnyDevice : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void adoptByMenu();
    void adoptAutomaticallyAtPollAddress();

private:
    // Presses every long-frame command's button; each grid must show the reply from `address`.
    void everyLongCommandAnswers(Bench &bench, const QStringList &address);

    std::optional<testing::ErrorBoxes> m_boxes; // the error boxes of the test function running
};

void TestAnyDevice::init()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-sim is not available (HART_SIM)");
    m_boxes.emplace();
}

void TestAnyDevice::cleanup()
{
    m_boxes.reset();
}

void TestAnyDevice::everyLongCommandAnswers(Bench &bench, const QStringList &address)
{
    int commands = 0;
    for (const pages::Page *page : pages::CommandPages()) {
        for (const pages::Group &group : page->groups) {
            const hart::Command *command = group.command;
            if (!command || command->form != hart::FrameForm::Long)
                continue;
            ++commands;
            const QString name = QString::number(command->number);
            bench.form->find<QPushButton>(QString::fromUtf8(group.button.data(), qsizetype(group.button.size())))->click();
            QVERIFY2(m_boxes->messages.isEmpty(), qPrintable(m_boxes->messages.join('\n')));
            const auto &sent = bench.wire->writes.back();
            QCOMPARE(QString::fromStdString(ToHex(std::span(sent).subspan(6, 5))), address.join(' '));
            QCOMPARE(bench.cell(command->grid, 0), QString("86"));
            for (int i = 0; i < 5; ++i)
                QVERIFY2(bench.cell(command->grid, 1 + i) == address[i], qPrintable("command " + name));
            QVERIFY2(bench.cell(command->grid, 6) == QString::fromStdString(hart::Hex2(hart::Byte(command->number))),
                     qPrintable("command " + name));
        }
    }
    QCOMPARE(commands, 25);
}

void TestAnyDevice::adoptByMenu()
{
    Bench bench({"--manufacturer", "15", "--device-type", "02", "--device-id", "0D9143"});
    QVERIFY(bench.form && bench.form->link().Active());
    const QStringList address{"95", "02", "0D", "91", "43"};

    // The default address reaches nobody.
    bench.form->find<QPushButton>("Button13")->click();
    QCOMPARE(bench.form->find<QLineEdit>("Edit2")->text(), QString("0"));

    bench.form->find<QPushButton>("Button3")->click();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(bench.cell("AdvStringGrid1", 20 + i), address[i]);
    QAction *use = bench.form->targetMenu().menu().findChild<QAction *>("UseLongAddress");
    QCOMPARE(use->text(), QString("使用此长帧地址 95 02 0D 91 43"));
    use->trigger();
    QCOMPARE(bench.form->find<QLineEdit>("Edit3")->text(), QString("长帧地址 95 02 0D 91 43  C0轮询地址 0"));

    everyLongCommandAnswers(bench, address);
}

void TestAnyDevice::adoptAutomaticallyAtPollAddress()
{
    // A multidrop loop of three devices at poll addresses 0-2; the third has device ID 03 14 3B.
    Bench bench({"--multidrop", "3"});
    QVERIFY(bench.form && bench.form->link().Active());
    bench.form->setTarget({hart::FixedLongAddress, 2}, true);

    bench.form->find<QPushButton>("Button3")->click();
    QCOMPARE(QString::fromStdString(ToHex(bench.wire->writes.back())),
             QString("FF FF FF FF FF FF FF FF FF FF 02 82 00 00 80"));
    QCOMPARE(bench.cell("AdvStringGrid1", 1), QString("82"));
    QCOMPARE(bench.form->find<QLineEdit>("Edit3")->text(), QString("长帧地址 A6 7C 03 14 3B  C0轮询地址 2"));

    // Command 11 always asks for the tag ABCD1234, which the loop's first device holds: give
    // the third one that tag too, so that it answers command 11 at its own long address.
    bench.form->find<QLineEdit>("Edit5")->setText("ABCD1234");
    bench.form->find<QPushButton>("Button7")->click();
    QCOMPARE(bench.cell("AdvStringGrid13", 8), QString("00"));

    everyLongCommandAnswers(bench, {"A6", "7C", "03", "14", "3B"});
}

QTEST_MAIN(TestAnyDevice)
#include "tst_any_device.moc"
