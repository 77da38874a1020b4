/*
 * Reads one line from the controlling terminal, optionally with echo off. TQuietTerminal saves the
 * terminal settings in globals, turns echo off, and routes four ending signals to a handler. The
 * handler restores those settings, reinstates the signal's earlier action and raises the signal
 * again. The destructor undoes both changes. Because the state is global, only one quiet terminal
 * can be active at a time.
 */
#include "cli/terminal.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qvr {

namespace cli {

namespace {

// While echo is off: the terminal and its settings, so that a signal that
// ends the process (Ctrl-C among them) gives the terminal back as it was.
int gQuietTerminal = -1;
termios gSavedSettings {};
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kRestoreSignals)];

void RestoreTerminalAndResignal(int sig)
{
    // A newline is written because the user's Enter was not echoed.
    if (gQuietTerminal >= 0) {
        ::tcsetattr(gQuietTerminal, TCSANOW, &gSavedSettings);
        (void)!::write(gQuietTerminal, "\n", 1);
    }
    // The signal then does what it did before the prompt (it is blocked
    // until this handler returns).
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i)
        if (kRestoreSignals[i] == sig)
            ::sigaction(sig, &gPreviousActions[i], nullptr);
    ::raise(sig);
}

class TQuietTerminal {
public:
    TQuietTerminal(int fd) : fFd(fd)
    {
        // If the fd is not a terminal, nothing is changed, fActive stays false, and the line is
        // read with echo as it is.
        if (::tcgetattr(fd, &gSavedSettings) != 0)
            return;
        fActive = true;
        gQuietTerminal = fd;
        struct sigaction act {};
        act.sa_handler = RestoreTerminalAndResignal;
        sigemptyset(&act.sa_mask);
        for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
            // An ignored signal stays ignored: it cannot end the process.
            ::sigaction(kRestoreSignals[i], nullptr, &gPreviousActions[i]);
            // With SA_SIGINFO set, sa_handler shares storage with sa_sigaction, so comparing it
            // with SIG_IGN means nothing; such a handler is replaced.
            if (gPreviousActions[i].sa_handler != SIG_IGN || (gPreviousActions[i].sa_flags & SA_SIGINFO))
                ::sigaction(kRestoreSignals[i], &act, nullptr);
        }
        termios quiet = gSavedSettings;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Typed characters stay hidden, but ECHONL still echoes the final newline so the cursor
        // moves on.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~TQuietTerminal()
    {
        if (!fActive)
            return;
        ::tcsetattr(fFd, TCSAFLUSH, &gSavedSettings);
        // Cleared before the old actions return, so a late signal does not touch a terminal
        // already restored.
        gQuietTerminal = -1;
        for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i)
            ::sigaction(kRestoreSignals[i], &gPreviousActions[i], nullptr);
    }
    TQuietTerminal(const TQuietTerminal&) = delete;
    TQuietTerminal& operator=(const TQuietTerminal&) = delete;

private:
    int fFd;
    bool fActive = false;
};

std::optional<QByteArray> Ask(const char* prompt, bool echo, bool* endOfInput)
{
    if (endOfInput)
        *endOfInput = false;
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<TQuietTerminal> quiet;
    if (!echo)
        quiet.emplace(fd);
    (void)!::write(fd, prompt, std::char_traits<char>::length(prompt));
    QByteArray line;
    char c;
    bool gotLine = false;
    // The loop ends on a newline, at end of input (read returns 0) or on a read error.
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            gotLine = true;
            break;
        }
        line += c;
    }
    // Echo is restored while the fd is still open, because the destructor uses it.
    quiet.reset();
    ::close(fd);
    // A partial line that ends without a newline is still returned; only no bytes at all counts as
    // end of input.
    if (!gotLine && line.isEmpty()) {
        if (endOfInput)
            *endOfInput = true;
        return std::nullopt;
    }
    // A trailing carriage return is removed, so a CR LF line ending gives the same bytes as LF.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

std::optional<QByteArray> AskHiddenBytes(const char* prompt, bool* endOfInput)
{
    return Ask(prompt, false, endOfInput);
}

std::optional<QString> AskLine(const char* prompt)
{
    const std::optional<QByteArray> line = Ask(prompt, true, nullptr);
    return line ? std::optional<QString>(QString::fromUtf8(*line)) : std::nullopt;
}

bool HasTerminal()
{
    // Succeeds only if /dev/tty can be opened, the same test that Ask makes.
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace cli

} // namespace qvr
