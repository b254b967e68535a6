// A long run of exchanges against the simulator through the real window and serial link: every
// exchange shows the reply to its own command, and resident memory stays flat.
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/protocol/format.h"
#include "hart/links/serial_link.h"
#include "pages/layout.h"

#include "error_boxes.h"

#include <QtTest>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <chrono>

#if defined(__SANITIZE_ADDRESS__)
#define HART_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HART_SOAK_ASAN 1
#endif
#endif
#ifdef HART_SOAK_ASAN
// The sanitizer runtime's count of heap bytes in use (not every compiler ships its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace std::chrono_literals;

namespace {

constexpr int kExchanges = 10'000;
constexpr int kWarmUp = 1'000;
constexpr auto kWait = 5ms;
// How long a reply that is not complete at the end of the wait is given to arrive.
constexpr int kSettleMs = 2000;
constexpr int kPreambles = 5;
constexpr qint64 kGrowthBoundKb = 20 * 1024;

constexpr int kCommands[] = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 34,
                             35, 40, 41, 42, 43, 44, 45, 46, 47, 49, 59};

// Resident memory of this process in kB, from /proc/self/status.
qint64 ResidentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// What the flatness bound applies to. Under AddressSanitizer resident memory grows with the
// quarantine of freed blocks, so the heap still in use is measured instead.
#ifdef HART_SOAK_ASAN
constexpr bool kHeapMeasured = true;
qint64 MeasuredKb() { return qint64(__sanitizer_get_current_allocated_bytes() / 1024); }
#else
constexpr bool kHeapMeasured = false;
qint64 MeasuredKb() { return ResidentKb(); }
#endif

// Whether `bytes` hold a complete reply frame after an FF FF pair.
bool HoldsCompleteReply(const QByteArray &bytes)
{
    return testing::HoldsCompleteReply(
        std::span(reinterpret_cast<const hart::Byte *>(bytes.constData()), std::size_t(bytes.size())));
}

using testing::ErrorBoxes;

// The serial link, except that the count waits (bounded) for a reply still on its way: the soak
// is about alignment and memory over many exchanges, not about the scheduler's timing.
class SettlingLink final : public hart::Link {
public:
    void Open(int portNumber) override { m_serial.Open(portNumber); }
    void Close() override { m_serial.Close(); }
    bool Active() const override { return m_serial.Active(); }
    void SetRTS(bool on) override { m_serial.SetRTS(on); }
    void WriteBuf(std::span<const hart::Byte> bytes) override { m_serial.WriteBuf(bytes); }
    void Wait(std::chrono::milliseconds duration) override { m_serial.Wait(duration); }
    int ReadBufUsed() override
    {
        QDeadlineTimer deadline(kSettleMs);
        int waiting = m_serial.ReadBufUsed();
        if (!HoldsCompleteReply(m_serial.port().peek(waiting))) {
            ++settled;
            while (!deadline.hasExpired() && !HoldsCompleteReply(m_serial.port().peek(waiting))) {
                QThread::usleep(500);
                waiting = m_serial.ReadBufUsed();
            }
        }
        return waiting;
    }
    void ReadBuf(std::span<hart::Byte> bytes) override { m_serial.ReadBuf(bytes); }

    hart::SerialLink &serial() { return m_serial; }
    int settled = 0; // exchanges whose reply was not complete at the end of the wait

private:
    hart::SerialLink m_serial;
};

} // namespace

// Ten thousand exchanges through every command button in turn.
class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void soak();
};

void TestSoak::soak()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("HART_SIM does not name the simulator");
    testing::SimProcess sim({"--turnaround", "0", "--pv", "20"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    qputenv("HART_COM3", sim.path().toLocal8Bit());

    ErrorBoxes boxes;
    const QStringList &errors = boxes.messages;
    auto owned = std::make_unique<SettlingLink>();
    SettlingLink *link = owned.get();
    app::TForm1 form(std::move(owned));
    form.runner().setWait(kWait);
    // Command 18 writes the tag command 11 looks for: keep it, so that command 11 stays answered.
    form.find<QLineEdit>("Edit5")->setText("ABCD1234");
    form.find<QPushButton>("Button1")->click();
    QVERIFY2(form.link().Active(), qPrintable(errors.join('\n')));

    // A command with its button and grid.
    struct Step {
        const hart::Command *command;
        QPushButton *button;
        app::ReplyGrid *grid;
    };
    std::vector<Step> steps;
    for (const int n : kCommands) {
        const hart::Command *command = pages::FindCommand(n);
        QVERIFY2(command, qPrintable(QString::number(n)));
        steps.push_back({command, form.find<QPushButton>(QString::fromUtf8(command->button)),
                         form.find<app::ReplyGrid>(QString::fromUtf8(command->grid))});
        QVERIFY(steps.back().button && steps.back().grid);
    }
    auto *edit2 = form.find<QLineEdit>("Edit2");

    const qint64 start = ResidentKb();
    const qint64 measuredStart = MeasuredKb();
    qint64 afterWarmUp = 0;
    qint64 measuredAfterWarmUp = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kExchanges; ++i) {
        const Step &step = steps[std::size_t(i) % steps.size()];
        const hart::Command &command = *step.command;
        const bool shortFrame = command.form == hart::FrameForm::ShortCommand0;
        // A reply that went missing must not hide behind the one shown a cycle earlier.
        step.grid->clearCells();
        edit2->clear();

        step.button->click();

        const QString where = QStringLiteral("exchange %1, command %2").arg(i).arg(command.number);
        QVERIFY2(errors.isEmpty(), qPrintable(where + ": " + errors.join('\n')));
        QStringList rows;
        for (int r = 0; r < command.hexRows; ++r)
            rows << step.grid->cell(1, r);
        // Short frame: delimiter, address, command, count; long frame: delimiter, five address
        // bytes, command, count.
        const QStringList header = shortFrame ? QStringList{"06", "80"}
                                              : QStringList{"86", "A6", "7C", "03", "14", "39"};
        QVERIFY2(rows.mid(0, header.size()) == header, qPrintable(where + ": " + rows.join(' ')));
        QVERIFY2(rows[header.size()] == QString::fromStdString(hart::Hex2(hart::Byte(command.number))),
                 qPrintable(where + ": " + rows.join(' ')));
        bool ok = false;
        const int count = rows[header.size() + 1].toInt(&ok, 16);
        QVERIFY2(ok, qPrintable(where + ": " + rows.join(' ')));
        const int checksumRow = int(header.size()) + 2 + count;
        if (checksumRow < command.hexRows) {
            int sum = 0;
            for (int r = 0; r < checksumRow; ++r)
                sum ^= rows[r].toInt(nullptr, 16);
            QVERIFY2(rows[checksumRow].toInt(nullptr, 16) == sum, qPrintable(where + ": " + rows.join(' ')));
        }
        // Exactly one reply was received and nothing is left over.
        if (command.mode != hart::DisplayMode::Silent)
            QVERIFY2(edit2->text() == QString::number(kPreambles + checksumRow + 1),
                     qPrintable(where + ": count " + edit2->text()));
        QVERIFY2(link->serial().port().bytesAvailable() == 0, qPrintable(where + ": bytes left over"));

        if (i + 1 == kWarmUp) {
            afterWarmUp = ResidentKb();
            measuredAfterWarmUp = MeasuredKb();
        }
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    const qint64 end = ResidentKb();
    const qint64 measuredEnd = MeasuredKb();

    qInfo("soak: %d exchanges in %.1f s; %d replies completed after the %lld ms wait", kExchanges,
          seconds, link->settled, qlonglong(kWait.count()));
    qInfo("soak: resident memory %lld kB at start, %lld kB after %d exchanges, %lld kB at the end",
          start, afterWarmUp, kWarmUp, end);
    if (kHeapMeasured)
        qInfo("soak: heap in use %lld kB at start, %lld kB after %d exchanges, %lld kB at the end",
              measuredStart, measuredAfterWarmUp, kWarmUp, measuredEnd);
    QVERIFY(start > 0 && afterWarmUp > 0 && end > 0);
    QVERIFY2(measuredEnd - measuredAfterWarmUp < kGrowthBoundKb,
             qPrintable(QStringLiteral("grew by %1 kB").arg(measuredEnd - measuredAfterWarmUp)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
