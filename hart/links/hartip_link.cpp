#include "hart/links/hartip_link.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace hart {

namespace {

constexpr int Preambles = 5;
constexpr Byte Preamble = 0xFF;
// Datagrams or stream reads taken in one go: a bound keeps a babbling peer from holding the
// exchange.
constexpr int MaxDrainRounds = 64;
constexpr std::chrono::milliseconds ShortestKeepAlive{50};

std::string Text(const QString &text)
{
    return text.toStdString();
}

} // namespace

HartIpLink::HartIpLink()
{
    m_keepAlive.setSingleShot(false);
    QObject::connect(&m_keepAlive, &QTimer::timeout, [this] { SendKeepAlive(); });
}

HartIpLink::~HartIpLink()
{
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

void HartIpLink::Open(int portNumber)
{
    throw LinkError(Text(QStringLiteral("HART-IP 连接需要主机地址和端口，不能按串口号 COM%1 打开").arg(portNumber)));
}

void HartIpLink::Open(const QString &host, std::uint16_t port, HartIpTransport transport)
{
    if (m_open)
        return;
    m_transport = transport;
    m_host = host;
    m_port = port;
    m_splitter = {};
    m_received.clear();
    m_awaited.reset();
    m_refusal.reset();

    QAbstractSocket &socket = Socket();
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(int(m_replyTimeout.count()))) {
        const QString reason = socket.errorString();
        Shut();
        Fail(QStringLiteral("无法连接 HART-IP 设备 %1（%2）").arg(Where(), reason));
    }

    const std::uint16_t sequence = ++m_sequence;
    const auto close = std::uint32_t(std::clamp<std::int64_t>(m_closeTime.count(), 0, 0xFFFFFFFF));
    hartip::SessionInitiate granted;
    try {
        Send(hartip::EncodeSessionInitiate(hartip::MessageType::Request, hartip::Status::Success, sequence,
                                           {hartip::MasterType::Primary, close}));
        const auto answer = Await(hartip::MessageId::SessionInitiate, sequence, &granted);
        if (!answer)
            Fail(QStringLiteral("HART-IP 设备 %1 无应答").arg(Where()));
        if (answer->status != hartip::Status::Success && answer->status != hartip::Status::SetToNearestValue) {
            const QString reason = answer->status == hartip::Status::AllSessionsInUse
                                       ? QStringLiteral("会话已满")
                                       : QStringLiteral("状态 %1").arg(answer->status);
            Fail(QStringLiteral("HART-IP 设备 %1 拒绝建立会话（%2）").arg(Where(), reason));
        }
    } catch (const LinkError &) {
        Shut();
        throw;
    }
    m_grantedCloseTime = std::chrono::milliseconds(granted.inactivityCloseTimeMs);
    m_open = true;
    const auto interval = std::max(ShortestKeepAlive, m_grantedCloseTime / 3);
    m_keepAlive.start(int(std::min<std::int64_t>(interval.count(), 0x7FFFFFFF)));
}

void HartIpLink::Close()
{
    if (!m_open) {
        Shut();
        return;
    }
    m_open = false;
    m_keepAlive.stop();
    const std::uint16_t sequence = ++m_sequence;
    try {
        Send(hartip::EncodeSessionClose(hartip::MessageType::Request, hartip::Status::Success, sequence));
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
    m_awaited.reset();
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
    if (written != qint64(message.size()))
        fail();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(m_replyTimeout.count())))
            fail();
    }
}

void HartIpLink::SendKeepAlive()
{
    if (!m_open)
        return;
    try {
        Send(hartip::EncodeKeepAlive(hartip::MessageType::Request, hartip::Status::Success, ++m_sequence));
        Pump();
    } catch (const LinkError &) {
        // Reported by the next exchange, which finds the socket in the same state.
    }
}

void HartIpLink::WriteBuf(std::span<const Byte> bytes)
{
    if (!m_open)
        Fail(QStringLiteral("HART-IP 设备 %1 未连接").arg(Where()));
    // The frame from its delimiter on: preambles belong to the serial line.
    const auto delimiter = std::find_if(bytes.begin(), bytes.end(), [](Byte b) { return b != Preamble; });
    const std::span<const Byte> frame(delimiter, bytes.end());
    if (frame.empty())
        return;
    const std::uint16_t sequence = ++m_sequence;
    const auto message = hartip::EncodeTokenPassingPdu(hartip::MessageType::Request, hartip::Status::Success,
                                                       sequence, frame);
    if (message.empty())
        Fail(QStringLiteral("向 HART-IP 设备 %1 发送失败（帧长 %2 字节，超过 %3）")
                 .arg(Where()).arg(frame.size()).arg(hartip::MaxFrameSize));
    // Whatever a previous request left unread goes, as a new request starts afresh.
    m_awaited = sequence;
    m_refusal.reset();
    Send(message);
}

int HartIpLink::ReadBufUsed()
{
    if (m_open)
        Pump();
    if (m_refusal) {
        const std::uint8_t status = *m_refusal;
        m_refusal.reset();
        Fail(QStringLiteral("HART-IP 设备 %1 拒绝了请求（状态 %2）").arg(Where()).arg(status));
    }
    return int(m_received.size());
}

void HartIpLink::ReadBuf(std::span<Byte> bytes)
{
    const auto n = std::min<qsizetype>(qsizetype(bytes.size()), m_received.size());
    std::copy_n(m_received.constData(), n, reinterpret_cast<char *>(bytes.data()));
    m_received.remove(0, n);
}

void HartIpLink::Pump()
{
    QAbstractSocket &socket = Socket();
    for (int round = 0; round < MaxDrainRounds; ++round) {
        if (m_transport == HartIpTransport::Udp) {
            if (!m_udp.hasPendingDatagrams() && !m_udp.waitForReadyRead(0))
                break;
            while (m_udp.hasPendingDatagrams()) {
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
            if (m_tcp.bytesAvailable() == 0 && !m_tcp.waitForReadyRead(0))
                break;
            const QByteArray chunk = m_tcp.readAll();
            m_splitter.Feed(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t *>(chunk.constData()), std::size_t(chunk.size())));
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
        if (!m_awaited || h.sequence != *m_awaited)
            return; // a stray: the answer to a request given up on
        m_awaited.reset();
        if (h.type != hartip::MessageType::Response || h.status != hartip::Status::Success) {
            m_refusal = h.status;
            return;
        }
        m_received.append(QByteArray(Preambles, char(Preamble)));
        m_received.append(reinterpret_cast<const char *>(message.body.data()), qsizetype(message.body.size()));
        return;
    }
    m_answer = h;
    m_answerBody.assign(message.body.begin(), message.body.end());
}

std::optional<hartip::Header> HartIpLink::Await(hartip::MessageId id, std::uint16_t sequence,
                                                hartip::SessionInitiate *session)
{
    QDeadlineTimer deadline(m_replyTimeout);
    m_answer.reset();
    for (;;) {
        Pump();
        if (m_answer && m_answer->id == id && m_answer->sequence == sequence) {
            if (session) {
                if (const auto s = hartip::DecodeSessionInitiate(m_answerBody))
                    *session = *s;
            }
            return m_answer;
        }
        m_answer.reset();
        const auto left = deadline.remainingTime();
        if (left <= 0)
            return std::nullopt;
        Socket().waitForReadyRead(int(std::min<qint64>(left, 50)));
    }
}

} // namespace hart
