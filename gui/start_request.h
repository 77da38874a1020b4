// What a start of QVR asks for: files to show, and whether to prepare a lock
// or an unlock of them. It comes from the command line, or from a later
// start that hands it to the window already running.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qvr {

struct TStartRequest {
    enum TAction { Open, Lock, Unlock };
    TAction Action = Open;
    QStringList Files; // absolute paths, in the order given

    // The request as bytes for another process, and back; nothing when the
    // bytes are not a request.
    QByteArray Encode() const;
    static std::optional<TStartRequest> Decode(const QByteArray& bytes);
};

namespace StartCommandLine {

QString HelpText();
QString VersionText();

// "--help" and "--version" are answered before the application object
// exists, so they need no display: the text to print, or nothing when the
// window is to start.
std::optional<QString> EarlyAnswer(const QStringList& arguments);

struct TParsed {
    TStartRequest Request;
    QString Error; // bad usage, said on standard error
};
// The arguments after the program name; relative paths are taken from
// currentFolder.
TParsed Parse(const QStringList& arguments, const QString& currentFolder);

} // namespace StartCommandLine

} // namespace qvr
