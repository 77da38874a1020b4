/*
 * Builds the support message as the bytes handed to SMTP. ComposeBody lays out the fixed text
 * around the user's fields. ComposeMessage puts the headers in front of that text, with the
 * subject made header-safe by SubjectHeaderValue. It then passes the body through
 * NormaliseLineBreaks and WrapLongLines, so every line ends in CR LF and stays within
 * kMaxLineBytes. Angle gives the bracketed form of an address for the envelope.
 */
#include "core/contact_message.h"

#include <QRegularExpression>
#include <QStringList>

namespace qvr {

namespace ContactMail {

QString NormaliseLineBreaks(const QString& text)
{
    // Compiled once for all calls. CR LF is tried first, so a CR LF pair becomes one CR LF rather
    // than two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString result = text;
    return result.replace(lineBreak, QStringLiteral("\r\n"));
}

QByteArray WrapLongLine(const QByteArray& line)
{
    QByteArray result;
    QByteArray rest = line;
    // Example: 2000 bytes with no spaces come out as 998 bytes, CR LF, 998 bytes, CR LF, then the
    // last 4 bytes.
    while (rest.size() > kMaxLineBytes) {
        int cut = kMaxLineBytes;
        // UTF-8 continuation bytes have the form 10xxxxxx, so stepping back over them puts the cut
        // just before the lead byte of the character that crosses the limit.
        while (cut > 0 && (uchar(rest.at(cut)) & 0xC0) == 0x80)
            --cut;  // never split a multi-byte character
        const int space = rest.lastIndexOf(' ', cut - 1);
        // A space is used only if it lies in the later half of the piece, so a space near the
        // start cannot produce a very short line. The space stays at the end of the first piece.
        if (space > kMaxLineBytes / 2)
            cut = space + 1;
        result += rest.left(cut) + "\r\n";
        rest = rest.mid(cut);
    }
    return result + rest;
}

QByteArray WrapLongLines(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    QByteArray result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // The CR of a CR LF ending is taken off before wrapping, so it does not count toward the
        // limit. It is put back right before the LF.
        const bool hadCr = line.endsWith('\r');
        if (hadCr)
            line.chop(1);
        result += WrapLongLine(line);
        if (hadCr)
            result += '\r';
        // The last piece of the split gets no LF back. A text that ended in LF still ends in LF,
        // and one that did not gains none.
        if (i + 1 < lines.size())
            result += '\n';
    }
    return result;
}

QByteArray SubjectHeaderValue(const QString& subject)
{
    QString text = subject;
    // With CR and LF turned into spaces, the subject stays on one header line and cannot start
    // another header.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // At most 900 characters keeps "Subject: " plus the value inside the 998-byte limit. Anything
    // longer, or with a character outside printable ASCII, is encoded. An empty subject counts as
    // plain and gives an empty value.
    bool plain = text.size() <= 900;
    for (const QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain)
        return text.toLatin1();

    QByteArray value;
    QByteArray chunk;
    // Each encoded word is at most 10 + 60 + 2 = 72 characters. Every word after the first goes on
    // a folded continuation line (CR LF and a space).
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!value.isEmpty())
            value += "\r\n ";
        value += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs together; 45 bytes give 60 Base64 characters.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // Only whole characters are added, so a multi-byte character is never split between two
        // encoded words; each word must decode on its own.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return value;
}

QByteArray Angle(const QString& address)
{
    return "<" + address.trimmed().toUtf8() + ">";
}

QString ComposeBody(const QString& userId, const QString& contactEmail, const QString& userName,
                    const QString& message, const QDateTime& when)
{
    // Every line of the message box followed by CR LF; an empty box has no lines.
    QString messageEntry;
    // Example: "a\nb" gives "a\r\nb\r\n". "a\n" gives "a\r\n\r\n", because the empty last line is
    // kept.
    if (!message.isEmpty()) {
        const QStringList lines = message.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (const QString& line : lines)
            messageEntry += line + QStringLiteral("\r\n");
    }

    const QStringList entries = {
        QStringLiteral("Quiver Vault Reserve"),
        QStringLiteral("standard edition"),
        QString(),
        QStringLiteral("version 1.0.0.0"),
        QString(38, QLatin1Char('-')),
        QString(),
        QStringLiteral("Date: ") + when.toString(QStringLiteral("dd.MM.yyyy")),
        QStringLiteral("Time: ") + when.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" ms"),
        QString(),
        QStringLiteral("CONTACT INFORMATION:"),
        QString(),
        QStringLiteral("USER ID: \t\t") + userId,
        QStringLiteral("USER E-MAIL: \t") + contactEmail,
        QStringLiteral("USER \u041D\u0410\u041C\u0415: \t\t") + userName,
        QString(),
        QStringLiteral("MESSAGE:"),
        QString(),
        messageEntry,
    };
    QString body;
    for (const QString& entry : entries)
        body += entry + QStringLiteral("\r\n");
    // The user's fields may contain line breaks of their own; normalising turns those into CR LF
    // too.
    return NormaliseLineBreaks(body);
}

QByteArray ComposeMessage(const QString& sender, const QString& recipient, const QString& subject,
                          const QString& body, const QDateTime& when)
{
    QByteArray message;
    message += "From: " + sender.trimmed().toUtf8() + "\r\n";
    message += "To: " + recipient.trimmed().toUtf8() + "\r\n";
    message += "Subject: " + SubjectHeaderValue(subject) + "\r\n";
    // Qt::RFC2822Date produces ASCII only, so toLatin1 loses nothing.
    message += "Date: " + when.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: multipart/related; type=multipart/alternative; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n";
    message += "\r\n";
    // The body is normalised again here because it need not come from ComposeBody.
    message += WrapLongLines(NormaliseLineBreaks(body).toUtf8());
    return message;
}

} // namespace ContactMail

} // namespace qvr
