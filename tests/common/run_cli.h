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

// The same through sh, for what QProcess cannot pass: bytes that are not
// UTF-8 in an argument, redirections. The command sees the tool as "$0".
inline CliResult RunShell(const QString& command, const QStringList& args = {}, const QByteArray& input = {})
{
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments(QStringList{"-c", command, QStringLiteral(QVR_CLI_PATH)} + args);
    p.setChildProcessModifier([] { ::setsid(); });
    p.start();
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, "sh did not finish normally"};
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

} // namespace qvr::test
