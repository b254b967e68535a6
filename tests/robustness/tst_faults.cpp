// Faults of the line and of the device, end to end: hart-sim on a pseudo-terminal, the real
// serial link and the real window. Every case ends with a clean exchange against a fresh
// simulator, to show that the fault left nothing behind.
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frame.h"
#include "hart/links/serial_link.h"

#include "error_boxes.h"

#include <QtTest>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ParseHex;

namespace {

// Short enough to keep the suite fast, long enough for a reply the simulator sends at once.
constexpr auto kWait = 300ms;
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
// A device that answers at once and holds 20 kPa, so that its replies are known byte by byte.
const QStringList kClean{"--turnaround", "0", "--pv", "20"};
constexpr uid_t kNobody = 65534;

const Bytes kCommand1Request = ParseHex("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77");

// A reply frame with its checksum appended, preambles included.
Bytes WithChecksum(std::string_view hex)
{
    Bytes reply = ParseHex(hex);
    reply.push_back(hart::Checksum(std::span<const hart::Byte>(reply).subspan(5)));
    return reply;
}

// The clean device's reply to command 1: unit kPa, 20.0.
Bytes Command1Reply() { return WithChecksum("FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 00 0C 41 A0 00 00"); }
// The clean device's reply to command 2: 12.0 mA, 50.0 %.
Bytes Command2Reply()
{
    return WithChecksum("FF FF FF FF FF 86 A6 7C 03 14 39 02 0A 00 00 41 40 00 00 42 48 00 00");
}
// The preambles of the simulator's replies.
constexpr std::size_t kPreambles = 5;

QStringList HexTexts(std::span<const hart::Byte> bytes)
{
    QStringList texts;
    for (const auto b : bytes)
        texts << QString::fromStdString(hart::Hex2(b));
    return texts;
}

QStringList Column(const app::ReplyGrid *grid, int column, int first, int count)
{
    QStringList texts;
    for (int row = first; row < first + count; ++row)
        texts << grid->cell(column, row);
    return texts;
}

bool IsEmpty(const app::ReplyGrid *grid)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->cell(0, row).isEmpty() || !grid->cell(1, row).isEmpty())
            return false;
    return true;
}

void SetPort(const QString &device)
{
    qputenv("HART_COM3", device.toLocal8Bit());
}

using testing::ErrorBoxes;

// The window on COM3 with its real serial link, wrapped so that every write is recorded.
class Window {
public:
    Window()
    {
        auto serial = std::make_unique<hart::SerialLink>();
        m_serial = serial.get();
        auto recorder = std::make_unique<testing::RecordingLink>(std::move(serial));
        m_recorder = recorder.get();
        m_form = std::make_unique<app::TForm1>(std::move(recorder));
        m_form->runner().setWait(kWait);
    }

    app::TForm1 &form() { return *m_form; }
    hart::SerialLink &serial() { return *m_serial; }
    testing::RecordingLink &recorder() { return *m_recorder; }
    void click(const char *button) { m_form->find<QPushButton>(QLatin1String(button))->click(); }
    QString text(const char *edit) const { return m_form->find<QLineEdit>(QLatin1String(edit))->text(); }
    app::ReplyGrid *grid(const char *name) const { return m_form->find<app::ReplyGrid>(QLatin1String(name)); }

    ErrorBoxes errors;

private:
    hart::SerialLink *m_serial = nullptr;
    testing::RecordingLink *m_recorder = nullptr;
    std::unique_ptr<app::TForm1> m_form;
};

// The lamp and the header buttons agree with the port's real state.
void CheckHeaderFollowsPort(app::TForm1 &form)
{
    const bool open = form.link().Active();
    QCOMPARE(form.find<app::Lamp>("Shape1")->color(), open ? kRed : kLime);
    QCOMPARE(form.find<QComboBox>("ComboBox1")->isEnabled(), !open);
    QCOMPARE(form.find<QPushButton>("Button1")->isEnabled(), !open);
    QCOMPARE(form.find<QPushButton>("Button2")->isEnabled(), open);
}

// Opens COM3 in the window; no error box may appear.
void Open(Window &w)
{
    w.click("Button1");
    QVERIFY2(w.errors.messages.isEmpty(), qPrintable(w.errors.messages.join('\n')));
    QVERIFY(w.form().link().Active());
    CheckHeaderFollowsPort(w.form());
}

// Command 1's grid shows `reply` (preambles included) as a complete reply.
void CheckCommand1Rows(Window &w, const Bytes &reply)
{
    const auto *grid = w.grid("AdvStringGrid2");
    const auto frame = std::span<const hart::Byte>(reply).subspan(kPreambles);
    QCOMPARE(Column(grid, 1, 0, 16), HexTexts(frame.first(16)));
    QCOMPARE(grid->cell(0, 0), QString("长帧定界符"));
    QCOMPARE(grid->cell(0, 6), QString("命令号"));
    QCOMPARE(grid->cell(0, 15), QString("校验码"));
    QCOMPARE(grid->cell(1, 17), QString::fromStdString(hart::Hex2(frame[10])));
}

// Closes the port, points COM3 at a fresh simulator, opens it again and checks that a command 1
// exchange shows exactly its own reply.
void FollowWithCleanExchange(Window &w)
{
    w.click("Button2");
    QVERIFY(!w.form().link().Active());
    CheckHeaderFollowsPort(w.form());

    testing::SimProcess clean(kClean);
    QVERIFY2(!clean.path().isEmpty(), "hart-sim did not start");
    SetPort(clean.path());
    const auto errors = w.errors.messages;
    w.click("Button1");
    QCOMPARE(w.errors.messages, errors);
    QVERIFY(w.form().link().Active());
    CheckHeaderFollowsPort(w.form());

    const auto writes = w.recorder().writes.size();
    w.click("Button13");
    QCOMPARE(w.recorder().writes.size(), writes + 1);
    QCOMPARE(w.recorder().writes.back(), kCommand1Request);
    const Bytes reply = Command1Reply();
    QCOMPARE(w.text("Edit1"), QString("77"));
    QCOMPARE(w.text("Edit2"), QString::number(reply.size()));
    CheckCommand1Rows(w, reply);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(w.grid("AdvStringGrid2")->cell(1, 18), QString("20.000"));
    QCOMPARE(w.errors.messages, errors);
    w.click("Button2");
    CheckHeaderFollowsPort(w.form());
}

// Another program's descriptor on the line, opened with the exclusive flag set.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const QByteArray &path)
        : m_fd(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        if (m_fd >= 0 && ::ioctl(m_fd, TIOCEXCL) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ExclusiveHolder()
    {
        if (m_fd < 0)
            return;
        // The flag belongs to the line, not to the descriptor: clear it before letting go.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    ExclusiveHolder(const ExclusiveHolder &) = delete;
    ExclusiveHolder &operator=(const ExclusiveHolder &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens COM3 through the serial link the window uses.
std::string OpenThroughSerialLink()
{
    try {
        hart::SerialLink link;
        link.Open(3);
        return "opened";
    } catch (const std::exception &error) {
        return error.what();
    }
}

// Opens COM3 through a serial link in a child process that has dropped to the unprivileged user
// nobody, and returns what the open reported through a pipe (its error message, or "opened").
// Bounded: a child that does not finish in 10 s is killed.
QString OpenAsNobody()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string message;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            message = "cannot drop privileges";
        else
            message = OpenThroughSerialLink();
        [[maybe_unused]] const auto n = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    QByteArray report;
    QDeadlineTimer deadline(10000);
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (::poll(&fd, 1, int(deadline.remainingTime())) <= 0)
            break;
        char chunk[512];
        const auto n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        report.append(chunk, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return QStringLiteral("the child did not finish");
        }
        QThread::msleep(10);
    }
    return QString::fromLocal8Bit(report);
}

} // namespace

// The window against each fault the simulator or the system can put on the line.
class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noAnswer();
    void garbageBeforeReply();
    void replyInChunksAcrossTheWait();
    void replyLaterThanTheWait();
    void wrongChecksum();
    void busyReply();
    void flood();
    void deviceVanishes();
    void portHeldByAnotherLink();
    void portHeldExclusively();
    void portWithoutPermission();
};

void TestFaults::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("HART_SIM does not name the simulator");
}

void TestFaults::noAnswer()
{
    testing::SimProcess sim(kClean + QStringList{"--no-answer"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);
    // What earlier replies left on a grid that keeps its cells and on one that is emptied.
    for (int row = 0; row < 16; ++row) {
        w.form().SetCell("AdvStringGrid2", 1, row, "5A");
        w.form().SetCell("AdvStringGrid7", 1, row, "5A");
    }
    const auto kept = Column(w.grid("AdvStringGrid2"), 1, 0, 26);

    w.click("Button13");
    QCOMPARE(w.text("Edit1"), QString("77"));
    QCOMPARE(w.text("Edit2"), QString("0"));
    QCOMPARE(Column(w.grid("AdvStringGrid2"), 1, 0, 26), kept);

    w.click("Button14");
    QCOMPARE(w.text("Edit1"), QString("7A"));
    QCOMPARE(w.text("Edit2"), QString("0"));
    QVERIFY(IsEmpty(w.grid("AdvStringGrid7")));

    QCOMPARE(w.recorder().writes, (std::vector<Bytes>{kCommand1Request,
                                                      ParseHex("FF FF FF FF FF 82 A6 7C 03 14 39 0C 00 7A")}));
    QVERIFY(w.errors.messages.isEmpty());
    FollowWithCleanExchange(w);
}

void TestFaults::garbageBeforeReply()
{
    testing::SimProcess sim(kClean + QStringList{"--garbage", "40"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);
    w.click("Button13");
    const Bytes reply = Command1Reply();
    QCOMPARE(w.text("Edit2"), QString::number(40 + reply.size()));
    CheckCommand1Rows(w, reply);
    QCOMPARE(w.grid("AdvStringGrid2")->cell(1, 18), QString("20.000"));
    QVERIFY(w.errors.messages.isEmpty());
    FollowWithCleanExchange(w);
}

void TestFaults::replyInChunksAcrossTheWait()
{
    // Pieces of 8 bytes at 0, 1000 and 2000 ms: the count taken at 1500 ms holds two of them,
    // with half a second either side so that a loaded machine does not move a piece across the
    // count. The exact splits are tested on the scripted link (tst_exchange).
    testing::SimProcess sim(kClean + QStringList{"--chunk-size", "8", "--chunk-gap", "1000"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);
    w.form().runner().setWait(1500ms);

    w.click("Button13");
    const Bytes reply1 = Command1Reply();
    QCOMPARE(w.text("Edit2"), QString("16"));
    // Reply bytes 0-10 arrived; rows 11-15 show what the buffer holds past them (never written).
    const auto *grid = w.grid("AdvStringGrid2");
    QCOMPARE(Column(grid, 1, 0, 11), HexTexts(std::span(reply1).subspan(kPreambles, 11)));
    QCOMPARE(Column(grid, 1, 11, 5), QStringList(5, "00"));
    QCOMPARE(grid->cell(0, 15), QString("校验码"));
    QCOMPARE(grid->cell(1, 17), QString("0C"));
    QCOMPARE(grid->cell(1, 18), QString("0.000"));

    // The last piece stays queued and comes ahead of the next exchange's reply.
    QTRY_COMPARE_WITH_TIMEOUT(w.form().link().ReadBufUsed(), 5, 5000);
    w.click("Button4");
    const Bytes reply2 = Command2Reply();
    QCOMPARE(w.text("Edit2"), QString("21"));
    const auto reception = std::span<const hart::Byte>(w.form().buffer().bytes).subspan(hart::kReceiveStart);
    QCOMPARE(HexTexts(reception.first(5)), HexTexts(std::span(reply1).last(5)));
    QCOMPARE(Column(w.grid("AdvStringGrid3"), 1, 0, 11), HexTexts(std::span(reply2).subspan(kPreambles, 11)));
    QVERIFY(w.errors.messages.isEmpty());
    w.form().runner().setWait(kWait);
    FollowWithCleanExchange(w);
}

void TestFaults::replyLaterThanTheWait()
{
    // Every reply 700 ms late: well past the 300 ms wait however loaded the machine is.
    testing::SimProcess sim(kClean + QStringList{"--late", "700"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);

    w.click("Button13");
    QCOMPARE(w.text("Edit2"), QString("0"));
    QVERIFY(IsEmpty(w.grid("AdvStringGrid2")));

    // Once the late reply of command 1 is in, the next exchange, with a wait twice as long as
    // the delay, receives it first and shows it; its own reply follows in the buffer.
    const Bytes late = Command1Reply();
    QTRY_COMPARE_WITH_TIMEOUT(w.form().link().ReadBufUsed(), int(late.size()), 5000);
    w.form().runner().setWait(1400ms);
    w.click("Button4");
    const Bytes reply1 = Command1Reply();
    const Bytes reply2 = Command2Reply();
    QCOMPARE(w.text("Edit2"), QString::number(reply1.size() + reply2.size()));
    const auto *grid = w.grid("AdvStringGrid3");
    QCOMPARE(Column(grid, 1, 0, 16), HexTexts(std::span(reply1).subspan(kPreambles)));
    QCOMPARE(grid->cell(1, 6), QString("01"));
    const auto reception = std::span<const hart::Byte>(w.form().buffer().bytes).subspan(hart::kReceiveStart);
    QCOMPARE(HexTexts(reception.subspan(reply1.size(), reply2.size())), HexTexts(reply2));

    // Nothing is left over: the exchange after it shows its own reply.
    w.click("Button4");
    QCOMPARE(w.text("Edit2"), QString::number(reply2.size()));
    QCOMPARE(Column(grid, 1, 0, 19), HexTexts(std::span(reply2).subspan(kPreambles)));
    QCOMPARE(grid->cell(1, 20), QString("12.000"));
    QCOMPARE(grid->cell(1, 21), QString("50.000"));
    QVERIFY(w.errors.messages.isEmpty());
    FollowWithCleanExchange(w);
}

void TestFaults::wrongChecksum()
{
    testing::SimProcess sim(kClean + QStringList{"--bad-checksum"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);
    w.click("Button13");
    Bytes reply = Command1Reply();
    const hart::Byte good = reply.back();
    reply.back() ^= 0xFF;
    QCOMPARE(w.text("Edit2"), QString::number(reply.size()));
    CheckCommand1Rows(w, reply);
    QCOMPARE(w.grid("AdvStringGrid2")->cell(1, 15), QString::fromStdString(hart::Hex2(hart::Byte(good ^ 0xFF))));
    QCOMPARE(w.grid("AdvStringGrid2")->cell(1, 18), QString("20.000"));
    QVERIFY(w.errors.messages.isEmpty());
    FollowWithCleanExchange(w);
}

void TestFaults::busyReply()
{
    testing::SimProcess sim(kClean + QStringList{"--busy", "1"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);

    // A reply without data is shown row by row all the same: the rows past its checksum show
    // what the buffer holds there, and the combined rows decode whatever stands at their bytes.
    w.click("Button13");
    const Bytes busy = WithChecksum("FF FF FF FF FF 86 A6 7C 03 14 39 01 02 20 00");
    QCOMPARE(w.text("Edit2"), QString::number(busy.size()));
    const auto *grid = w.grid("AdvStringGrid2");
    QCOMPARE(Column(grid, 1, 0, 11), HexTexts(std::span(busy).subspan(kPreambles)));
    QCOMPARE(Column(grid, 1, 11, 5), QStringList(5, "00"));
    QCOMPARE(grid->cell(1, 17), QString::fromStdString(hart::Hex2(busy.back())));
    QCOMPARE(grid->cell(1, 18), QString("0.000"));

    w.click("Button13");
    CheckCommand1Rows(w, Command1Reply());
    QCOMPARE(grid->cell(1, 18), QString("20.000"));
    QVERIFY(w.errors.messages.isEmpty());
    FollowWithCleanExchange(w);
}

void TestFaults::flood()
{
    testing::SimProcess sim(kClean + QStringList{"--flood", "300"});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    Window w;
    Open(w);

    w.click("Button13");
    QCOMPARE(w.text("Edit2"), QString("255"));
    QVERIFY(IsEmpty(w.grid("AdvStringGrid2")));
    // The 45 bytes past the count wait in the queue ...
    QCOMPARE(w.form().link().ReadBufUsed(), 45);
    const QByteArray rest = w.serial().port().peek(45);
    QCOMPARE(rest.size(), 45);

    // ... and open the next exchange's reception, ahead of the next flood.
    w.click("Button13");
    QCOMPARE(w.text("Edit2"), QString("255"));
    const auto reception = std::span<const hart::Byte>(w.form().buffer().bytes).subspan(hart::kReceiveStart);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(reception.data()), 45).toHex(' '), rest.toHex(' '));
    QVERIFY(IsEmpty(w.grid("AdvStringGrid2")));
    QVERIFY(w.errors.messages.isEmpty());
    FollowWithCleanExchange(w);
}

void TestFaults::deviceVanishes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("com3");
    testing::SimProcess sim(kClean + QStringList{"--vanish-after", "1", "--link", link});
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(link);
    Window w;
    Open(w);

    w.click("Button14"); // answered; then the device closes its line
    const auto *grid = w.grid("AdvStringGrid7");
    QCOMPARE(grid->cell(1, 6), QString("0C"));
    const QString count = w.text("Edit2");
    const auto shown = Column(grid, 1, 0, grid->rowCount());

    // The next exchanges fail at the port: each shows the port's error and ends there; the grid
    // is not emptied (that comes only after a reception) and the port stays open.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(link), 2000);
    w.click("Button14");
    QCOMPARE(w.errors.messages.size(), 1);
    const QString message = w.errors.messages.first();
    QVERIFY2(message.startsWith("Write error on COM3: ") || message.startsWith("Read error on COM3: "),
             qPrintable(message));
    QVERIFY2(message.endsWith(": Input/output error"), qPrintable(message));
    QCOMPARE(w.text("Edit1"), QString("7A"));
    QCOMPARE(w.text("Edit2"), count);
    QCOMPARE(Column(grid, 1, 0, grid->rowCount()), shown);
    QVERIFY(w.form().link().Active());
    CheckHeaderFollowsPort(w.form());

    w.click("Button13");
    QCOMPARE(w.errors.messages.size(), 2);
    QVERIFY(IsEmpty(w.grid("AdvStringGrid2")));
    CheckHeaderFollowsPort(w.form());

    // The window stays usable: a tool works, the port closes, and opening the vanished device
    // again reports it missing.
    w.form().find<QLineEdit>("Edit30")->setText("4");
    w.click("Button45");
    QCOMPARE(w.text("Edit31"), QString("40"));
    w.click("Button2");
    QVERIFY(!w.form().link().Active());
    CheckHeaderFollowsPort(w.form());
    w.click("Button1");
    QCOMPARE(w.errors.messages.size(), 3);
    QCOMPARE(w.errors.messages.last(), QString("Specified device not found (COM3)."));
    QVERIFY(!w.form().link().Active());
    CheckHeaderFollowsPort(w.form());
    FollowWithCleanExchange(w);
}

void TestFaults::portHeldByAnotherLink()
{
    testing::SimProcess sim(kClean);
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    hart::SerialLink holder;
    holder.Open(3);
    QVERIFY(holder.Active());

    Window w;
    w.click("Button1");
    QCOMPARE(w.errors.messages, QStringList{"Can't open specified device COM3 (Error 16, Device or resource busy)"});
    QVERIFY(!w.form().link().Active());
    CheckHeaderFollowsPort(w.form());

    // Once the other program lets go, the port opens.
    holder.Close();
    w.errors.messages.clear();
    Open(w);
    FollowWithCleanExchange(w);
}

void TestFaults::portHeldExclusively()
{
    testing::SimProcess sim(kClean);
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    const QByteArray path = sim.path().toLocal8Bit();
    // Another program has the line open for itself alone.
    std::optional<ExclusiveHolder> holder(std::in_place, path);
    QVERIFY(holder->held());
    const QString busy = "Can't open specified device COM3 (Error 16, Device or resource busy)";

    Window w;
    if (::geteuid() == 0) {
        // The superuser passes the exclusive flag; an ordinary user, allowed to use the
        // device, does not.
        struct stat before{};
        QCOMPARE(::stat(path.constData(), &before), 0);
        QCOMPARE(::chmod(path.constData(), 0666), 0);
        const QString message = OpenAsNobody();
        ::chmod(path.constData(), before.st_mode & 07777);
        QCOMPARE(message, busy);
    } else {
        w.click("Button1");
        QCOMPARE(w.errors.messages, QStringList{busy});
        QVERIFY(!w.form().link().Active());
        CheckHeaderFollowsPort(w.form());
        w.errors.messages.clear();
    }
    holder.reset();
    Open(w);
    FollowWithCleanExchange(w);
}

void TestFaults::portWithoutPermission()
{
    testing::SimProcess sim(kClean);
    QVERIFY2(!sim.path().isEmpty(), "hart-sim did not start");
    SetPort(sim.path());
    const QByteArray path = sim.path().toLocal8Bit();
    struct stat before{};
    QCOMPARE(::stat(path.constData(), &before), 0);
    const QString denied = "Can't open specified device COM3 (Error 13, Permission denied)";

    Window w;
    if (::geteuid() == 0) {
        QCOMPARE(::chmod(path.constData(), 0600), 0);
        const QString message = OpenAsNobody();
        ::chmod(path.constData(), before.st_mode & 07777);
        QCOMPARE(message, denied);
    } else {
        QCOMPARE(::chmod(path.constData(), 0), 0);
        if (::access(path.constData(), R_OK) == 0) {
            ::chmod(path.constData(), before.st_mode & 07777);
            QSKIP("the device stays readable without permission bits");
        }
        w.click("Button1");
        ::chmod(path.constData(), before.st_mode & 07777);
        QCOMPARE(w.errors.messages, QStringList{denied});
        QVERIFY(!w.form().link().Active());
        CheckHeaderFollowsPort(w.form());
        w.errors.messages.clear();
    }
    Open(w);
    FollowWithCleanExchange(w);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
