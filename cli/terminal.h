#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qvr {

namespace cli {

// Asks on the controlling terminal without echo and returns the line's
// bytes. Empty when there is no terminal to ask on or the input ended before
// a line (endOfInput, when given, tells the two apart). A signal that ends
// the process while echo is off turns echo back on first.
std::optional<QByteArray> AskHiddenBytes(const char* prompt, bool* endOfInput = nullptr);
// Asks on the controlling terminal with echo. Empty when there is no
// terminal to ask on (or it closed before a line was read).
std::optional<QString> AskLine(const char* prompt);
// True when the process has a controlling terminal to ask on.
bool HasTerminal();

} // namespace cli

} // namespace qvr
