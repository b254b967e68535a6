// A built program run to its end within a time limit, for the tests that start hart-cli,
// hart-sim or hart-tool as a user would.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testing {

// How a program ended: its exit code (-1 when it crashed or was stopped at the time limit) and
// what it wrote.
struct ProgramRun {
    int status = -1;
    QString out, err;
};

// Runs `program` with `arguments` in `environment` and waits for its end, stopping it after
// `limitMs`.
inline ProgramRun RunProgram(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                             int limitMs = 60000)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (process.waitForFinished(limitMs) && process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
    } else {
        process.kill();
        process.waitForFinished(2000);
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace testing
