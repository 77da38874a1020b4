// qvr-cli: the command-line companion of QVR over the same core.
// Exit status: 0 success, 1 a failed operation, 2 bad usage.
#include "cli/commands.h"
#include "crypto/locked_memory.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    qvr::KeepSecretsOutOfDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvr-cli");
    QCoreApplication::setApplicationVersion(QVR_VERSION);
    return qvr::cli::Run(QCoreApplication::arguments(), argc, argv);
}
