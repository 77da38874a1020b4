#pragma once

#include <QStringList>

namespace qvr {

namespace cli {

enum ExitStatus { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// Runs one command line (arguments()[0] is the program) and returns the exit
// status. Output goes to stdout, errors to stderr. argc and argv, when given,
// are the process's own arguments, whose --password bytes must be UTF-8.
int Run(const QStringList& arguments, int argc = 0, char** argv = nullptr);

} // namespace cli

} // namespace qvr
