/*
 * Turns a start request into bytes and back, for handing it to a QVR that already runs, and turns
 * the command-line arguments into a request or a usage error. Encode writes a magic number, the
 * action and the file list; Decode accepts the bytes only when all three read back and make sense.
 * EarlyAnswer is meant to be asked before Parse, so help and version are printed without a window;
 * Parse then resolves every file against the given folder.
 */
#include "gui/start_request.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>

namespace qvr {

namespace {

constexpr quint32 kRequestMagic = 0x51565231; // "QVR1"

} // namespace

QByteArray TStartRequest::Encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Both sides fix the stream version, so a start and a running window agree on the byte layout
    // even when their Qt libraries differ.
    out.setVersion(QDataStream::Qt_6_0);
    out << kRequestMagic << quint32(Action) << Files;
    return bytes;
}

std::optional<TStartRequest> TStartRequest::Decode(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, action = 0;
    TStartRequest request;
    in >> magic >> action >> request.Files;
    // A short or cut-off buffer leaves the stream status not Ok; an action number past Unlock,
    // such as 3, is refused here, before the cast below could make it a TAction.
    if (in.status() != QDataStream::Ok || magic != kRequestMagic || action > Unlock)
        return std::nullopt;
    request.Action = TAction(action);
    return request;
}

namespace StartCommandLine {

QString HelpText()
{
    return QStringLiteral(
        "Usage: qvr [--lock | --unlock] [FILE...]\n"
        "Lock and unlock files in a two-pane window.\n"
        "\n"
        "The window opens with the browser in the folder of FILE and FILE selected.\n"
        "A sealed file (.qvrs) has its unlock prepared; several files go into the file\n"
        "list. Nothing is locked or unlocked until Start is pressed. When QVR already\n"
        "runs for this user, its window comes to the front and receives the files.\n"
        "\n"
        "Options:\n"
        "  --lock         prepare a lock of the files (several files: packet mode)\n"
        "  --unlock       prepare an unlock of the files (several files: packet mode)\n"
        "  -h, --help     show this help and leave\n"
        "  -v, --version  show the version and leave\n"
        "\n"
        "The command-line tool is qvr-cli; see qvr(1) and qvr-cli(1).\n");
}

QString VersionText()
{
    return QStringLiteral("qvr %1\n").arg(QStringLiteral(QVR_VERSION));
}

std::optional<QString> EarlyAnswer(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // After "--" every argument is a file, so "qvr -- -h" opens a file named "-h" and prints
        // no help.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return HelpText();
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return VersionText();
    }
    return std::nullopt;
}

TParsed Parse(const QStringList& arguments, const QString& currentFolder)
{
    TParsed parsed;
    bool options = true;
    const QDir here(currentFolder);
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--lock") || argument == QLatin1String("--unlock"))) {
            const auto action = argument == QLatin1String("--lock") ? TStartRequest::Lock : TStartRequest::Unlock;
            // Giving the same option twice is allowed: "--lock --lock" stays Lock, while "--lock
            // --unlock" is an error.
            if (parsed.Request.Action != TStartRequest::Open && parsed.Request.Action != action) {
                parsed.Error = QStringLiteral("--lock and --unlock cannot be given together");
                return parsed;
            }
            parsed.Request.Action = action;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            parsed.Error = QStringLiteral("unknown option '%1'").arg(argument);
            return parsed;
        } else if (!argument.isEmpty()) {
            // For example, with currentFolder "/home/a" the argument "../b/./c" becomes
            // "/home/b/c"; an absolute argument is only cleaned.
            parsed.Request.Files << QDir::cleanPath(here.absoluteFilePath(argument));
        }
    }
    // Checked after the loop, so the option may come before or after the files: "--lock f" and "f
    // --lock" both pass.
    if (parsed.Request.Action != TStartRequest::Open && parsed.Request.Files.isEmpty())
        parsed.Error = QStringLiteral("%1 needs a FILE").arg(parsed.Request.Action == TStartRequest::Lock
                                                                 ? QStringLiteral("--lock")
                                                                 : QStringLiteral("--unlock"));
    return parsed;
}

} // namespace StartCommandLine

} // namespace qvr
