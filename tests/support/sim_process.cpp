/*
 * Starts the program named by HART_SIM and reads its first standard-output lines to learn its pty
 * path and, with --hartip, its HART-IP port. It stops the program on destruction. Any failure
 * leaves m_path empty.
 */
#include "sim_process.h"

#include <QDeadlineTimer>
#include <QtGlobal>

namespace testing {

SimProcess::SimProcess(const QStringList &arguments)
{
    const QString program = qEnvironmentVariable("HART_SIM");
    // Without HART_SIM nothing is started and path() stays empty.
    if (program.isEmpty())
        return;
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000))
        return;
    const int lines = arguments.contains(QStringLiteral("--hartip")) ? 2 : 1;
    QDeadlineTimer deadline(5000);
    QByteArray out;
    // A single 5 s deadline bounds all the reads together, not each read separately.
    while (out.count('\n') < lines && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += m_process.readAllStandardOutput();
    }
    if (out.count('\n') < lines)
        return;
    const QList<QByteArray> first = out.split('\n');
    m_path = QString::fromLocal8Bit(first[0]).trimmed();
    // "HART-IP 127.0.0.1:40123"
    if (lines == 2)
        m_hartipPort = quint16(QString::fromLocal8Bit(first[1]).trimmed().section(':', -1).toUInt());
}

// Tries stop() first and kills the process only if it is still running after that.
SimProcess::~SimProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        stop();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString SimProcess::log()
{
    // readAllStandardError() drains the buffer, so m_log keeps whatever earlier calls took.
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_log;
}

int SimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        return -1;
    log();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace testing
