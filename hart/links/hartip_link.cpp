/*
 * Carries HART frames to a device over HART-IP, using UDP datagrams or a TCP stream. Open
 * connects, exchanges a session initiate and starts a single-shot keep-alive timer. WriteBuf
 * strips preambles and sends each frame as a token-passing PDU with a new sequence number. Pump
 * drains the socket, and Take matches replies by sequence and appends the reply frame, with
 * preambles restored, to m_received for ReadBufUsed and ReadBuf. Each entry point raises m_depth,
 * which stops the signal handlers' Idle from running inside another call. A failure in Idle is
 * kept in m_lost, then thrown by the next call or handed to m_onLost.
 */
#include "hart/links/hartip_link.h"

#include "hart/protocol/format.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <thread>

namespace hart {

namespace {

constexpr int Preambles = 5;
constexpr Byte Preamble = 0xFF;
// Datagrams or stream reads taken in one go: a bound keeps a babbling peer from holding the
// exchange.
constexpr int MaxDrainRounds = 64;
// Requests remembered after their exchange ended unanswered, to name a late reply as such.
constexpr std::size_t MaxUnanswered = 16;

std::string Text(const QString &text)
{
    return text.toStdString();
}

// The frame from its delimiter on: preambles belong to the serial line.
std::span<const Byte> FrameOf(std::span<const Byte> bytes)
{
    // Leading 0xFF bytes are skipped. An empty or all-preamble input gives an empty frame, which
    // WriteBuf treats as nothing to send.
    const auto delimiter = std::find_if(bytes.begin(), bytes.end(), [](Byte b) { return b != Preamble; });
    return {delimiter, bytes.end()};
}

std::vector<std::uint8_t> Pdu(std::span<const Byte> frame, std::uint16_t sequence)
{
    // Returns an empty vector when the frame exceeds MaxFrameSize, as Encode does.
    return hartip::EncodeTokenPassingPdu(hartip::MessageType::Request, hartip::Status::Success, sequence, frame);
}

std::string SequenceText(std::uint16_t sequence)
{
    return "sequence " + std::to_string(sequence);
}

// Counts the link's calls in progress while one runs.
class Busy {
public:
    explicit Busy(int &depth) : m_depth(depth) { ++m_depth; }
    ~Busy() { --m_depth; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    int &m_depth;
};

} // namespace

HartIpLink::HartIpLink()
{
    // Single shot: each Send restarts it through ScheduleKeepAlive, so it fires only after a full
    // interval with nothing sent.
    m_keepAlive.setSingleShot(true);
    // The timer is the handlers' context: it goes first, and they with it.
    QObject::connect(&m_keepAlive, &QTimer::timeout, &m_keepAlive, [this] { Idle(true); });
    // Arriving data and a dropped TCP connection also go through Idle, so they are noticed between
    // link calls.
    QObject::connect(&m_udp, &QIODevice::readyRead, &m_keepAlive, [this] { Idle(false); });
    QObject::connect(&m_tcp, &QIODevice::readyRead, &m_keepAlive, [this] { Idle(false); });
    QObject::connect(&m_tcp, &QAbstractSocket::disconnected, &m_keepAlive, [this] { Idle(false); });
}

HartIpLink::~HartIpLink()
{
    // Cleared before Close, so nothing Close does during destruction reaches the callback or the
    // log.
    m_onLost = nullptr;
    m_log = nullptr;
    try {
        Close();
    } catch (const LinkError &) {
        // Nothing to tell anyone any more.
    }
}

QAbstractSocket &HartIpLink::Socket()
{
    if (m_transport == HartIpTransport::Tcp)
        return m_tcp;
    return m_udp;
}

std::string HartIpLink::Describe() const
{
    return QStringLiteral("%1://%2").arg(m_transport == HartIpTransport::Tcp ? QStringLiteral("hartip+tcp")
                                                                            : QStringLiteral("hartip"),
                                         Where())
        .toStdString();
}

QString HartIpLink::Where() const
{
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

void HartIpLink::Fail(const QString &message)
{
    throw LinkError(Text(message));
}

std::chrono::milliseconds HartIpLink::KeepAliveInterval() const
{
    // Keep-alives go at a third of the close time the device granted, but never more often than
    // ShortestKeepAlive. For example, a grant of 30000 ms gives 10000 ms when that is above the
    // floor.
    return std::max(ShortestKeepAlive, m_grantedCloseTime / 3);
}

void HartIpLink::Open(int portNumber)
{
    // Always throws: a serial port number carries no host or port.
    throw LinkError(Text(QStringLiteral("HART-IP 连接需要主机地址和端口，不能按串口号 COM%1 打开").arg(portNumber)));
}

void HartIpLink::Open(const QString &host, std::uint16_t port, HartIpTransport transport)
{
    // Opening a link that is already open does nothing, even when another host or transport is
    // given.
    if (m_open)
        return;
    const Busy busy(m_depth);
    // Shut drops any socket left by an earlier failure. The resets below clear the previous
    // session's replies and waits, so none of them is matched in this one.
    Shut();
    m_lost.reset();
    m_transport = transport;
    m_host = host;
    m_port = port;
    m_splitter = {};
    m_received.clear();
    m_current.reset();
    m_unanswered.clear();
    m_receptionText.clear();
    m_refusal.reset();

    QAbstractSocket &socket = Socket();
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(int(m_replyTimeout.count()))) {
        const QString reason = socket.errorString();
        Shut();
        Fail(QStringLiteral("无法连接 HART-IP 设备 %1（%2）").arg(Where(), reason));
    }

    const std::uint16_t sequence = ++m_sequence;
    // The requested close time is clamped into the 32-bit wire field; a negative value becomes 0.
    const auto close = std::uint32_t(std::clamp<std::int64_t>(m_closeTime.count(), 0, 0xFFFFFFFF));
    try {
        Send(hartip::EncodeSessionInitiate(hartip::MessageType::Request, hartip::Status::Success, sequence,
                                           {hartip::MasterType::Primary, close}));
        const auto answer = Await(hartip::MessageId::SessionInitiate, sequence);
        if (!answer)
            Fail(QStringLiteral("HART-IP 设备 %1 无应答").arg(Where()));
        if (const QString refusal = SessionRefusal(*answer); !refusal.isEmpty())
            Fail(QStringLiteral("HART-IP 设备 %1 拒绝建立会话（%2）").arg(Where(), refusal));
    } catch (const LinkError &) {
        // A failed session start leaves no socket open behind the thrown error.
        Shut();
        throw;
    }
    // SessionRefusal returns empty only when this body decodes, so the optional holds a value
    // here. The device's grant, which may differ from the request (status 8), sets the keep-alive
    // interval.
    m_grantedCloseTime = std::chrono::milliseconds(hartip::DecodeSessionInitiate(m_answerBody)->inactivityCloseTimeMs);
    m_open = true;
    ScheduleKeepAlive();
}

QString HartIpLink::SessionRefusal(const hartip::Header &answer) const
{
    // Checked before the type, so a full device is reported as full whatever kind of message
    // carried the status.
    if (answer.status == hartip::Status::AllSessionsInUse)
        return QStringLiteral("会话已满");
    if (answer.type == hartip::MessageType::Nak)
        return QStringLiteral("NAK，状态 %1").arg(answer.status);
    if (answer.type != hartip::MessageType::Response)
        return QStringLiteral("错误应答，状态 %1").arg(answer.status);
    // Status 8 means the device adjusted the close time, and is accepted.
    if (answer.status != hartip::Status::Success && answer.status != hartip::Status::SetToNearestValue)
        return QStringLiteral("状态 %1").arg(answer.status);
    if (!hartip::DecodeSessionInitiate(m_answerBody))
        return QStringLiteral("应答不完整：%1 字节，应为 %2").arg(m_answerBody.size()).arg(hartip::SessionInitiateSize);
    return {};
}

void HartIpLink::Close()
{
    const Busy busy(m_depth);
    m_lost.reset();
    // Even a closed link is shut, so a socket left by a failed Open is dropped.
    if (!m_open) {
        Shut();
        return;
    }
    // m_open goes false before the close request, so the ScheduleKeepAlive inside Send does not
    // restart the timer.
    m_open = false;
    m_keepAlive.stop();
    const std::uint16_t sequence = ++m_sequence;
    try {
        Send(hartip::EncodeSessionClose(hartip::MessageType::Request, hartip::Status::Success, sequence));
        // The answer is not inspected; the socket is shut whatever comes back.
        Await(hartip::MessageId::SessionClose, sequence);
    } catch (const LinkError &) {
        // The session ends with the socket all the same.
    }
    Shut();
}

void HartIpLink::Shut()
{
    m_keepAlive.stop();
    m_open = false;
    m_udp.abort();
    m_tcp.abort();
    // Pending waits are forgotten, so a reply arriving later is not matched to them.
    m_awaited.reset();
    m_current.reset();
    m_sessionAwaited.reset();
}

void HartIpLink::Send(const std::vector<std::uint8_t> &message)
{
    QAbstractSocket &socket = Socket();
    auto fail = [this, &socket] {
        const QString reason = socket.errorString();
        // A connection the server ended leaves the session closed, not half open.
        if (socket.state() != QAbstractSocket::ConnectedState)
            Shut();
        Fail(QStringLiteral("向 HART-IP 设备 %1 发送失败（%2）").arg(Where(), reason));
    };
    const auto written = socket.write(reinterpret_cast<const char *>(message.data()), qint64(message.size()));
    // A partial write counts as a failure. A full write is then flushed, each wait bounded by the
    // reply timeout.
    if (written != qint64(message.size()))
        fail();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(m_replyTimeout.count())))
            fail();
    }
    // Every successful send, keep-alives included, pushes the next keep-alive back.
    m_lastSend = Clock::now();
    ScheduleKeepAlive();
}

void HartIpLink::ScheduleKeepAlive()
{
    if (!m_open)
        return;
    const auto due = m_lastSend + KeepAliveInterval();
    // Rounded up so the timer does not fire just before the due time, which Idle would treat as
    // early and only reschedule. The clamp then keeps the value in QTimer's int range, and an
    // overdue keep-alive fires at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    m_keepAlive.start(int(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF)));
}

void HartIpLink::SendKeepAlive()
{
    Send(hartip::EncodeKeepAlive(hartip::MessageType::Request, hartip::Status::Success, ++m_sequence));
}

void HartIpLink::Idle(bool keepAliveDue)
{
    // Skipped while any link call is running, since that call is using the socket, and when no
    // session is open.
    if (m_depth > 0 || !m_open)
        return;
    {
        const Busy busy(m_depth);
        try {
            // A timer that fires early reschedules instead of sending.
            if (keepAliveDue && Clock::now() >= m_lastSend + KeepAliveInterval())
                SendKeepAlive();
            else if (keepAliveDue)
                ScheduleKeepAlive();
            Pump();
            return;
        } catch (const LinkError &error) {
            Shut();
            // The error is kept for m_onLost or the next call. The Busy scope closes before the
            // callback runs, so the callback may call into the link.
            m_lost = error.what();
        }
    }
    if (m_onLost) {
        const std::string message = *m_lost;
        m_lost.reset(); // told: the link is closed
        m_onLost(message);
    }
}

void HartIpLink::ThrowLost()
{
    if (!m_lost)
        return;
    // The loss is thrown only once. Later calls then see a closed link.
    const std::string message = *m_lost;
    m_lost.reset();
    throw LinkError(message);
}

void HartIpLink::ThrowRefusal()
{
    if (!m_refusal)
        return;
    const std::uint8_t status = *m_refusal;
    m_refusal.reset();
    // The device no longer knows the session (its inactivity time ran out): it is over.
    if (status == hartip::Status::SessionNotEstablished)
        Shut();
    Fail(QStringLiteral("HART-IP 设备 %1 拒绝了请求（状态 %2）").arg(Where()).arg(status));
}

std::string HartIpLink::WireText(std::span<const Byte> bytes) const
{
    // This is the sequence WriteBuf would take next if no other message goes out first; it is not
    // consumed here. The result is empty when the frame is too long.
    const auto sequence = std::uint16_t(m_sequence + 1);
    const auto message = Pdu(FrameOf(bytes), sequence);
    if (message.empty())
        return {};
    return SequenceText(sequence) + ": " + HexBytes(message);
}

void HartIpLink::WriteBuf(std::span<const Byte> bytes)
{
    const Busy busy(m_depth);
    ThrowLost();
    if (!m_open)
        Fail(QStringLiteral("HART-IP 设备 %1 未连接").arg(Where()));
    const std::span<const Byte> frame = FrameOf(bytes);
    // A buffer of preambles alone sends nothing and leaves the exchange state untouched.
    if (frame.empty())
        return;
    // What came since the last exchange ended is no reply to this one: taken in now and
    // dropped, and a connection the server closed is found before anything goes out.
    Pump();
    const std::uint16_t sequence = ++m_sequence;
    const auto message = Pdu(frame, sequence);
    if (message.empty())
        Fail(QStringLiteral("向 HART-IP 设备 %1 发送失败（帧长 %2 字节，超过 %3）")
                 .arg(Where()).arg(frame.size()).arg(hartip::MaxFrameSize));
    // Reached only once the frame is known to fit, so an oversized frame leaves the previous
    // exchange as it was.
    EndExchange(); // a request whose exchange was never ended
    m_received.clear();
    m_refusal.reset();
    m_receptionText.clear();
    // m_awaited is cleared when the reply arrives, while m_current stays so EndExchange can tell
    // whether it did.
    m_awaited = sequence;
    m_current = sequence;
    m_answered.reset();
    Send(message);
}

void HartIpLink::EndExchange()
{
    // m_answered equals m_current only if Take matched this request's reply.
    if (m_current)
        m_receptionText = (m_answered == m_current ? "reply to " : "no reply to ") + SequenceText(*m_current);
    // A request still awaited got no reply; it is remembered so a late reply is logged as late.
    // Beyond MaxUnanswered entries, the oldest is forgotten.
    if (m_awaited) {
        m_unanswered.push_back(*m_awaited);
        if (m_unanswered.size() > MaxUnanswered)
            m_unanswered.pop_front();
    }
    m_awaited.reset();
    m_current.reset();
}

void HartIpLink::Wait(std::chrono::milliseconds duration)
{
    // With no session and no pending loss to report, the base Link wait is used.
    if (!m_open && !m_lost)
        return Link::Wait(duration);
    const Busy busy(m_depth);
    ThrowLost();
    const auto deadline = Clock::now() + duration;
    for (;;) {
        // Each round pumps, throws a refused request and sends a keep-alive when one is due, so a
        // long wait does not let the device's inactivity time close the session.
        Pump();
        ThrowRefusal();
        if (Clock::now() >= m_lastSend + KeepAliveInterval())
            SendKeepAlive();
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        // Blocks until the deadline or the next keep-alive, whichever comes first, and for at
        // least 1 ms.
        const auto until = std::min(deadline, m_lastSend + KeepAliveInterval());
        const auto slice = std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        if (!Socket().waitForReadyRead(int(std::min<std::int64_t>(slice, 0x7FFFFFFF)))) {
            // A socket in error returns at once: wait a little rather than spin.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            std::this_thread::sleep_for(std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(5)));
        }
    }
}

int HartIpLink::ReadBufUsed()
{
    const Busy busy(m_depth);
    ThrowLost();
    // Pumps only while open, but a refusal taken before the session closed is still thrown.
    if (m_open)
        Pump();
    ThrowRefusal();
    return int(m_received.size());
}

void HartIpLink::ReadBuf(std::span<Byte> bytes)
{
    // Copies at most what is buffered; the rest stays for the next read.
    const auto n = std::min<qsizetype>(qsizetype(bytes.size()), m_received.size());
    std::copy_n(m_received.constData(), n, reinterpret_cast<char *>(bytes.data()));
    m_received.remove(0, n);
}

void HartIpLink::Pump()
{
    QAbstractSocket &socket = Socket();
    for (int round = 0; round < MaxDrainRounds; ++round) {
        if (m_transport == HartIpTransport::Udp) {
            // waitForReadyRead(0) only polls, giving the socket a chance to pick up what has
            // arrived.
            if (!m_udp.hasPendingDatagrams() && !m_udp.waitForReadyRead(0))
                break;
            while (m_udp.hasPendingDatagrams()) {
                // Sized from pendingDatagramSize, with a negative size giving an empty buffer. A
                // read error ends this drain.
                QByteArray datagram(qsizetype(std::max<qint64>(m_udp.pendingDatagramSize(), 0)), Qt::Uninitialized);
                const auto n = m_udp.readDatagram(datagram.data(), datagram.size());
                if (n < 0)
                    break;
                const auto bytes = std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t *>(datagram.constData()), std::size_t(n));
                const auto parsed = hartip::ParseMessage(bytes);
                if (parsed.Ok())
                    Take(parsed.message); // anything else is not for us: dropped
            }
        } else {
            // TCP bytes go through the splitter, since one read can hold part of a message or
            // several messages.
            if (m_tcp.bytesAvailable() == 0 && !m_tcp.waitForReadyRead(0))
                break;
            const QByteArray chunk = m_tcp.readAll();
            m_splitter.Feed(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t *>(chunk.constData()), std::size_t(chunk.size())));
            // A message that passes the header checks but fails ParseMessage, such as one with an
            // unknown type, is skipped. A broken header fails the link.
            while (const auto message = m_splitter.Next()) {
                const auto parsed = hartip::ParseMessage(*message);
                if (parsed.Ok())
                    Take(parsed.message);
            }
            if (m_splitter.Error() != hartip::ParseError::None) {
                Shut();
                Fail(QStringLiteral("HART-IP 设备 %1 发来无法解析的数据，连接已断开").arg(Where()));
            }
        }
    }
    // A disconnect is reported only after every buffered byte has been read, so a reply sent just
    // before the close is still taken.
    if (m_transport == HartIpTransport::Tcp && socket.state() != QAbstractSocket::ConnectedState
        && m_tcp.bytesAvailable() == 0) {
        Shut();
        Fail(QStringLiteral("与 HART-IP 设备 %1 的连接已断开").arg(Where()));
    }
}

void HartIpLink::Take(const hartip::Message &message)
{
    const hartip::Header &h = message.header;
    if (h.type != hartip::MessageType::Response && h.type != hartip::MessageType::Nak
        && h.type != hartip::MessageType::Error)
        return; // publish messages and requests are not answers to us
    if (h.id == hartip::MessageId::TokenPassingPdu) {
        // Only the reply to the request in flight counts; any other goes to Drop for logging.
        if (!m_awaited || h.sequence != *m_awaited)
            return Drop(message);
        m_awaited.reset();
        m_answered = h.sequence;
        // A NAK, an error message or a failing status is kept in m_refusal, with no data appended,
        // and thrown by the next Wait or ReadBufUsed.
        if (h.type != hartip::MessageType::Response || h.status != hartip::Status::Success) {
            m_refusal = h.status;
            return;
        }
        // Preambles are put back so readers see the reply as a serial line would deliver it.
        m_received.append(QByteArray(Preambles, char(Preamble)));
        m_received.append(reinterpret_cast<const char *>(message.body.data()), qsizetype(message.body.size()));
        return;
    }
    // A refused keep-alive ends the session, but only while it is open.
    if (h.id == hartip::MessageId::KeepAlive && m_open
        && (h.type != hartip::MessageType::Response || h.status != hartip::Status::Success)) {
        Shut();
        Fail(QStringLiteral("HART-IP 设备 %1 结束了会话（保活请求被拒，状态 %2）").arg(Where()).arg(h.status));
    }
    // A session-level answer must match both the ID and the sequence Await armed.
    if (m_sessionAwaited && h.id == m_sessionAwaited->first && h.sequence == m_sessionAwaited->second) {
        m_sessionAwaited.reset();
        m_answer = h;
        m_answerBody.assign(message.body.begin(), message.body.end());
    }
}

void HartIpLink::Drop(const hartip::Message &message)
{
    const std::uint16_t sequence = message.header.sequence;
    // A late sequence is named once and then removed, so a second copy is logged as stray.
    const auto late = std::find(m_unanswered.begin(), m_unanswered.end(), sequence);
    const bool isLate = late != m_unanswered.end();
    if (isLate)
        m_unanswered.erase(late);
    if (m_log)
        m_log->Write("DROPPED", Describe() + (isLate ? " late reply to " : " stray reply to ") + SequenceText(sequence)
                                    + ", dropped | " + hartip::Describe(message));
}

std::optional<hartip::Header> HartIpLink::Await(hartip::MessageId id, std::uint16_t sequence)
{
    // Unlike Wait, this sends no keep-alives and throws no refusals. It returns the header and
    // leaves the body in m_answerBody.
    QDeadlineTimer deadline(m_replyTimeout);
    m_answer.reset();
    m_sessionAwaited.emplace(id, sequence);
    for (;;) {
        Pump();
        if (m_answer)
            return m_answer;
        const auto left = deadline.remainingTime();
        if (left <= 0) {
            m_sessionAwaited.reset();
            return std::nullopt;
        }
        // Waits in slices of at most 50 ms and ignores the result; only the deadline ends the
        // loop.
        Socket().waitForReadyRead(int(std::min<qint64>(left, 50)));
    }
}

} // namespace hart
