// The help texts of qvr-cli: paragraphs wrapped at word boundaries, options
// in a column.
#pragma once

#include <QCommandLineOption>
#include <QString>

#include <vector>

namespace qvr {

namespace cli {

inline constexpr int kHelpWidth = 79;

// text wrapped at spaces to lines of at most width characters, the first
// line going on from firstColumn (where the caller has put it; -1: indent),
// each later line indented by indent spaces. A word longer than a line stays
// whole; line feeds in text start new lines.
QString WrapText(const QString& text, int indent, int width = kHelpWidth, int firstColumn = -1);

// "Usage: qvr-cli NAME [options] ARGUMENTS", the summary, the notes and the
// options, wrapped.
QString CommandHelp(const QString& name, const QString& arguments, const QString& summary, const QString& notes,
                    const std::vector<const QCommandLineOption*>& options);

} // namespace cli

} // namespace qvr
