/*
 * Wraps help text at spaces and lays out each command's help page. CommandHelp puts the usage line
 * first, wrapping it with a hanging indent of 4. The summary and any notes follow, then one line
 * per option. Each option shows its dashed names in a 26-column field, and its description is
 * wrapped to go on from that column.
 */
#include "cli/help_text.h"

#include <QStringList>

namespace qvr {

namespace cli {

QString WrapText(const QString& text, int indent, int width, int firstColumn)
{
    const QString pad(indent, QLatin1Char(' '));
    QString out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\n') + pad;
        // Only the first paragraph may go on from firstColumn. Later paragraphs start at indent,
        // right after the pad written above.
        qsizetype column = p == 0 && firstColumn >= 0 ? firstColumn : indent;
        bool lineEmpty = true;
        for (const QString& word : paragraphs[p].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word goes to a new line only if the line already holds a word, so an overlong word
            // stays whole. For example, at column 75 a 4-character word needs 75+1+4=80 > 79, so
            // it wraps.
            if (!lineEmpty && column + 1 + word.size() > width) {
                out += QLatin1Char('\n') + pad;
                column = indent;
            } else if (!lineEmpty) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += word.size();
            lineEmpty = false;
        }
    }
    return out;
}

QString CommandHelp(const QString& name, const QString& arguments, const QString& summary, const QString& notes,
                    const std::vector<const QCommandLineOption*>& options)
{
    // trimmed() drops the trailing space that an empty arguments string would leave. firstColumn 0
    // means the text starts at the left edge, while wrapped lines get an indent of 4.
    QString text = WrapText(QStringLiteral("Usage: qvr-cli %1 [options] %2").arg(name, arguments).trimmed(), 4, kHelpWidth, 0)
                   + "\n" + WrapText(summary, 0) + "\n";
    if (!notes.isEmpty())
        text += "\n" + WrapText(notes, 0) + "\n";
    text += "\nOptions:\n";
    constexpr int kColumn = 26;
    for (const QCommandLineOption* option : options) {
        QStringList names;
        for (const QString& n : option->names())
            names << (n.size() == 1 ? "-" : "--") + n;
        QString left = "  " + names.join(", ");
        if (!option->valueName().isEmpty())
            left += " " + option->valueName();
        // Names need two spaces of gap before the description. A left part of 25 characters needs
        // 27 > 26, so the description starts on the next line at column 26.
        if (left.size() + 2 > kColumn)
            left += "\n" + QString(kColumn, QLatin1Char(' '));
        else
            left = left.leftJustified(kColumn);
        // With firstColumn -1, WrapText goes on from column 26, which matches the padding or the
        // 26 spaces added above.
        text += left + WrapText(option->description(), kColumn) + "\n";
    }
    return text;
}

} // namespace cli

} // namespace qvr
