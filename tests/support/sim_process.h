// Starts hart-sim on a pseudo-terminal for an end-to-end test and stops it at the end.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing {

class SimProcess {
public:
    // Starts the simulator with `arguments` (the pty is its default); waits at most 5 s for the
    // pty path it prints first, and with --hartip for the HART-IP line after it. path() is
    // empty when it did not start.
    explicit SimProcess(const QStringList &arguments = {});
    ~SimProcess();

    QString path() const { return m_path; }
    // The HART-IP port it bound (with --hartip), else 0.
    quint16 hartipPort() const { return m_hartipPort; }
    QProcess &process() { return m_process; }
    // Everything the simulator wrote to standard error so far.
    QString log();
    // SIGTERM, then waits at most 5 s; returns the exit code (-1 on a crash or time-out).
    int stop();

private:
    QProcess m_process;
    QString m_path;
    QString m_log;
    quint16 m_hartipPort = 0;
};

} // namespace testing
