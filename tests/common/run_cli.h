// Runs the real qvr-cli as a user does, without a controlling terminal
// (nothing may wait for an answer): its status, standard output and error.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <unistd.h>

namespace qvr::test {

struct CliResult {
    int status;
    std::string out, err;
};

inline CliResult RunCli(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(QVR_CLI_PATH));
    p.setArguments(args);
    // A new session has no controlling terminal: questions cannot be asked.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start();
    p.closeWriteChannel();
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, "qvr-cli did not finish normally"};
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

} // namespace qvr::test
