// The message to the maker's support as it travels by SMTP: the fixed body
// layout, the headers, UTF-8 with 8bit transfer, CR LF line ends and lines no
// longer than SMTP allows.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvr {

namespace ContactMail {

// SMTP line limit without the CR LF.
inline constexpr int kMaxLineBytes = 998;

// Every line break (CR LF, a lone CR or a lone LF) becomes CR LF.
QString NormaliseLineBreaks(const QString& text);

// Breaks a line whose UTF-8 form is longer than SMTP allows: at the last space
// within the limit, or at the limit itself (on a character boundary). Nothing
// of the text is dropped.
QByteArray WrapLongLine(const QByteArray& line);
// The same for every line of a text; the line ends are kept as they are.
QByteArray WrapLongLines(const QByteArray& text);

// The subject as a header value: as typed when it is plain ASCII, otherwise
// UTF-8 encoded words, folded so that no header line grows too long. Line
// breaks cannot start another header.
QByteArray SubjectHeaderValue(const QString& subject);

// An address in angle brackets, as the SMTP envelope takes it.
QByteArray Angle(const QString& address);

// The message text: eighteen entries, each followed by CR LF; the message
// box's text is one entry whose every line already ends with CR LF.
QString ComposeBody(const QString& userId, const QString& contactEmail, const QString& userName,
                    const QString& message, const QDateTime& when);
// Headers and body as they travel: UTF-8, 8bit, CR LF line ends, no line
// longer than SMTP allows.
QByteArray ComposeMessage(const QString& sender, const QString& recipient, const QString& subject,
                          const QString& body, const QDateTime& when);

} // namespace ContactMail

} // namespace qvr
