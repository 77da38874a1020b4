#include "cli/commands.h"

#include "cli/help_text.h"
#include "cli/terminal.h"
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "core/file_helpers.h"
#include "core/file_lists.h"
#include "core/job_state.h"
#include "core/kind_texts.h"
#include "core/process_controller.h"
#include "core/process_text.h"
#include "core/result_writer.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/sealed_container.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <optional>

namespace qvr {

namespace cli {

namespace {

struct UsageError {
    QString text;
};

// Messages show a name's bytes that are not UTF-8 as \\xNN.
void PrintErr(const QString& text)
{
    std::fprintf(stderr, "qvr-cli: %s\n", NX_File::ShownName(text).toUtf8().constData());
}

// A message of the core: its names are the bytes the system gave.
QString CoreText(const std::string& text)
{
    return NX_File::NameFromNative(QByteArray::fromStdString(text));
}

void PrintOut(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

struct Command {
    const char* name;
    const char* summary;
    const char* arguments; // synopsis of the positional arguments
    std::vector<const QCommandLineOption*> options;
    std::function<int(QCommandLineParser&)> run;
    const char* notes = "";
};

const QCommandLineOption kPassword("password",
                                   "The password. Other users of the machine can see it in the process list while the "
                                   "command runs; safer: --password-file, or no option to be asked without echo.",
                                   "TEXT");
const QCommandLineOption kPasswordFile("password-file",
                                       "Read the password from FILE, '-' for standard input (UTF-8, at most 64 KiB; one "
                                       "trailing newline is removed).",
                                       "FILE");

// Raw bytes of the --password values as the process received them (the
// decoded arguments have invalid UTF-8 already replaced).
std::vector<QByteArray> gRawPasswords;
// The arguments as the command was given them (they may hold a password).
const QStringList* gArguments = nullptr;

constexpr qsizetype kPasswordFileLimit = 64 * 1024;
const QCommandLineOption kCipher("cipher", "Cipher of the standard process (default: Rijndael). See 'qvr-cli ciphers'.", "NAME");
const QCommandLineOption kHash("hash", "Hash of the standard process (default: Haval). See 'qvr-cli hashes'.", "NAME");
const QCommandLineOption kKey("key", "The key file (default: the program's own object file, Picture/Pic_001.jpg beside it).",
                              "FILE");
const QCommandLineOption kYes("yes", "Wipe without asking.");
const QCommandLineOption kTo("to", "The folder the results go to (made when missing).", "FOLDER");
const QCommandLineOption kJobs("jobs", "Files processed at once (default: one per processor).", "N");
const QCommandLineOption kKdf("kdf", "Key cost: interactive, moderate (default) or sensitive.", "COST");
const QCommandLineOption kForce("force",
                                "Replace an existing TARGET; write binary data to a terminal.");
const QCommandLineOption kHelp({"h", "help"}, "Show this help.");
const QCommandLineOption kVersion("version", "Show the version.");

// Files above this size show a progress line when stderr is a terminal.
constexpr std::uint64_t kProgressAbove = 8u << 20;

// A progress line "\rLABEL: NN%" on stderr while a large file is processed,
// ended with a line feed when the object goes away.
class TerminalProgress {
public:
    TerminalProgress(const QString& label, std::uint64_t size)
        : fLabel(NX_File::ShownName(label).toUtf8()), fActive(size > kProgressAbove && ::isatty(STDERR_FILENO))
    {
    }
    ~TerminalProgress()
    {
        if (fShown)
            std::fputc('\n', stderr);
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    TProgressCallback Callback()
    {
        if (!fActive)
            return {};
        return [this](int percent) {
            std::fprintf(stderr, "\r%s: %d%%", fLabel.constData(), percent);
            std::fflush(stderr);
            fShown = true;
        };
    }

private:
    QByteArray fLabel;
    bool fActive;
    bool fShown = false;
};

std::string Native(const QString& path)
{
    return NX_File::NativeName(path).toStdString();
}

// The size of a source file for the progress line; 0 for a stream.
std::uint64_t FileSize(const QString& path)
{
    struct stat st {};
    if (DescriptorOfName(Native(path)) >= 0 || ::stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return std::uint64_t(st.st_size);
}

QString CipherNames()
{
    QStringList names;
    for (const auto& e : CipherCatalogue())
        names << e.shortName;
    return names.join(", ");
}

QString HashNames()
{
    QStringList names;
    for (const auto& e : HashCatalogue())
        names << e.shortName;
    return names.join(", ");
}

const TCipherEntry& SelectCipher(const QCommandLineParser& p)
{
    if (!p.isSet(kCipher))
        return CipherCatalogue().front();
    const TCipherEntry* e = FindCipher(p.value(kCipher).toStdString());
    if (!e)
        throw UsageError{"unknown cipher '" + p.value(kCipher) + "'; valid names: " + CipherNames()};
    return *e;
}

const THashEntry& SelectHash(const QCommandLineParser& p)
{
    if (!p.isSet(kHash))
        return HashCatalogue().front();
    const THashEntry* e = FindHash(p.value(kHash).toStdString());
    if (!e)
        throw UsageError{"unknown hash '" + p.value(kHash) + "'; valid names: " + HashNames()};
    return *e;
}

// The positional arguments, each a file path ("-" is refused here; the
// commands that read or write streams take it through Endpoints).
QStringList Files(const QCommandLineParser& p, int min, int max, bool dashAllowed = false)
{
    QStringList args = p.positionalArguments();
    if (args.size() < min || (max >= 0 && args.size() > max))
        throw UsageError{"wrong number of arguments"};
    if (!dashAllowed)
        for (const QString& a : args)
            if (a == "-")
                throw UsageError{"'-' is not accepted: give a file path"};
    return args;
}

// Wipes the characters of a text where they are, and so in every copy that
// shares them (implicitly shared Qt strings copy only when changed).
void WipeShared(const QString& s)
{
    WipeBytes(const_cast<QChar*>(s.constData()), std::size_t(s.size()) * sizeof(QChar));
}

void WipeShared(const QByteArray& b)
{
    WipeBytes(const_cast<char*>(b.constData()), std::size_t(b.size()));
}

// The text of a password given as bytes; bytes that are not UTF-8 are
// refused, since replacing them would give different passwords one key.
QString PasswordText(const QByteArray& bytes, const char* from)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(bytes);
    if (decode.hasError())
        throw UsageError{QString("the password ") + from + " is not valid UTF-8"};
    return text;
}

// At most the limit and one byte more of a password file ("-": standard
// input), so that a large or endless file is refused at once.
QByteArray ReadPasswordFile(const QString& name)
{
    const bool stdinput = name == "-";
    const int fd = stdinput ? STDIN_FILENO : ::open(Native(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TFileError(SystemErrorText("cannot read password file", name.toStdString(), errno));
    QByteArray data(kPasswordFileLimit + 1, Qt::Uninitialized);
    qsizetype got = 0;
    int err = 0;
    while (got < data.size()) {
        const ssize_t k = ::read(fd, data.data() + got, std::size_t(data.size() - got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            err = errno;
        if (k <= 0)
            break;
        got += k;
    }
    if (!stdinput)
        ::close(fd);
    if (err)
        throw TFileError(SystemErrorText("cannot read password file", name.toStdString(), err));
    if (got > kPasswordFileLimit)
        throw UsageError{"the password file " + name + " is larger than 64 KiB"};
    data.truncate(got);
    return data;
}

QString AskPassword(const char* prompt)
{
    bool endOfInput = false;
    std::optional<QByteArray> answer = AskHiddenBytes(prompt, &endOfInput);
    if (!answer && endOfInput)
        throw UsageError{"no password: the input ended at the prompt"};
    if (!answer)
        throw UsageError{"no password given and no terminal to ask on"};
    struct TWipe {
        QByteArray& b;
        ~TWipe() { WipeShared(b); }
    } wipe{*answer};
    return PasswordText(*answer, "typed");
}

// The password of a command, in locked memory that is wiped at the end. The
// Qt strings it was read into are wiped as soon as it is taken from them.
class TPassword {
public:
    TPassword() = default;
    explicit TPassword(const QString& text)
        : fUnits(reinterpret_cast<const char16_t*>(text.utf16()),
                 reinterpret_cast<const char16_t*>(text.utf16()) + text.size())
    {
        WipeShared(text);
    }
    std::u16string_view View() const { return {fUnits.data(), fUnits.size()}; }
    bool operator==(const TPassword& other) const { return View() == other.View(); }

private:
    std::vector<char16_t, TLockedAllocator<char16_t>> fUnits;
};

// The copies of --password values the process holds besides the parser's:
// the raw bytes and the arguments list (wiped in place, which wipes the
// parser's shared copies too).
void WipeGivenPasswords()
{
    for (const QByteArray& raw : gRawPasswords)
        WipeShared(raw);
    if (!gArguments)
        return;
    for (qsizetype i = 0; i < gArguments->size(); ++i) {
        const QString& a = gArguments->at(i);
        if (a == QLatin1String("--"))
            break;
        if (a.startsWith(QLatin1String("--password=")))
            WipeShared(a);
        else if (a == QLatin1String("--password") && i + 1 < gArguments->size())
            WipeShared(gArguments->at(++i));
    }
}

// The password from --password, --password-file, or the terminal (asked
// twice when confirm is true).
TPassword ReadPassword(const QCommandLineParser& p, bool confirm)
{
    if (p.isSet(kPassword) && p.isSet(kPasswordFile))
        throw UsageError{"give either --password or --password-file"};
    if (p.isSet(kPassword)) {
        for (const QByteArray& raw : gRawPasswords)
            WipeShared(PasswordText(raw, "given"));
        TPassword password(p.value(kPassword));
        WipeGivenPasswords();
        return password;
    }
    if (p.isSet(kPasswordFile)) {
        QByteArray data = ReadPasswordFile(p.value(kPasswordFile));
        struct TWipe {
            QByteArray& b;
            ~TWipe() { WipeShared(b); }
        } wipe{data};
        if (data.endsWith("\r\n"))
            data.chop(2);
        else if (data.endsWith('\n'))
            data.chop(1);
        return TPassword(PasswordText(data, "in the file"));
    }
    const TPassword first(AskPassword("Password: "));
    if (confirm && !(TPassword(AskPassword("Confirm password: ")) == first))
        throw TFileError("the passwords do not match");
    return first;
}

// The end of an unseal: its failure, or its warning (the result is there
// but lacks its stored time), on stderr.
int FinishUnseal(const char* label, bool ok, const std::string& reason, const TSealedInfo& info)
{
    if (!ok) {
        PrintErr(label + QString::fromStdString(reason));
        return ExitFailed;
    }
    if (!info.warning.empty())
        PrintErr(label + QStringLiteral("warning: ") + QString::fromStdString(info.warning));
    return ExitOk;
}

// SOURCE and TARGET of a one-file command as the routines take them: "-" is
// standard input or output, and a name of an open descriptor (/dev/stdout,
// /dev/fd/N) is read or written as a stream, never replaced. Without --force
// an existing TARGET is refused before anything is asked or read, and the
// result writer keeps refusing one that appears meanwhile.
struct Endpoints {
    std::string source;
    std::string target;
    std::uint64_t sourceSize = 0; // for the progress line; 0 for a stream
};

// The option was given (and is one of the command's own).
bool Given(const QCommandLineParser& p, const QCommandLineOption& option)
{
    return p.optionNames().contains(option.names().first());
}

// beside, where given, names the TARGET that may be left out.
Endpoints TakeEndpoints(const QCommandLineParser& p, bool binaryOutput,
                        const std::function<QString(const QString&)>& beside = {})
{
    QStringList files = Files(p, beside ? 1 : 2, 2, true);
    if (files.size() == 1) {
        if (files[0] == "-")
            throw UsageError{"give TARGET when SOURCE is standard input"};
        files << beside(files[0]);
    }
    if (Given(p, kPassword) && Given(p, kPasswordFile))
        throw UsageError{"give either --password or --password-file"};
    Endpoints e;
    e.source = files[0] == "-" ? "/dev/stdin" : Native(files[0]);
    e.target = files[1] == "-" ? "/dev/stdout" : Native(files[1]);
    const bool passwordFromInput = Given(p, kPasswordFile)
                                   && (p.value(kPasswordFile) == "-"
                                       || DescriptorOfName(Native(p.value(kPasswordFile))) == STDIN_FILENO);
    if (passwordFromInput && DescriptorOfName(e.source) == STDIN_FILENO)
        throw UsageError{"standard input cannot hold both the data and the password; give --password-file a file"};
    const bool force = p.isSet(kForce);
    const int out = DescriptorOfName(e.target);
    if (out >= 0 && binaryOutput && !force && ::isatty(out))
        throw TFileError("the output is binary data and " + e.target
                         + " is a terminal; redirect it to a file or a pipe, or give --force to write it anyway");
    struct stat st {};
    if (out < 0 && !force && ::lstat(e.target.c_str(), &st) == 0)
        throw TFileError(e.target + " exists; use --force to replace it");
    TSafeOutput::ReplaceExistingTargets(force);
    AcceptDescriptorNames(true);
    e.sourceSize = FileSize(files[0]);
    return e;
}

int Failed(const char* command, const std::string& reason)
{
    PrintErr(QString::fromLatin1(command) + ": " + CoreText(reason));
    return ExitFailed;
}

int RunStandard(QCommandLineParser& p, bool protect)
{
    const TCipherEntry& c = SelectCipher(p);
    const THashEntry& h = SelectHash(p);
    const Endpoints e = TakeEndpoints(p, protect);
    const TPassword password = ReadPassword(p, protect);
    auto cipher = c.cls.Create();
    auto hash = h.cls.Create();
    std::string reason;
    TerminalProgress progress(protect ? "protect" : "unprotect", e.sourceSize);
    // A sealed container (a damaged one too) is unsealed, as the window and
    // a batch do: read as a standard container it would give garbage.
    if (!protect && IsSealedContainer(e.source)) {
        TSealedInfo info;
        return FinishUnseal("unprotect: ",
                            Unseal(e.source, e.target, password.View(), &reason, nullptr, progress.Callback(), &info),
                            reason, info);
    }
    const bool ok = protect ? StandardProtect(e.source, e.target, password.View(), *cipher, *hash, &reason,
                                              progress.Callback())
                            : StandardUnprotect(e.source, e.target, password.View(), *cipher, *hash, &reason,
                                                progress.Callback());
    return ok ? ExitOk : Failed(protect ? "protect" : "unprotect", reason);
}

// Without a TARGET the result goes beside the source: "x" seals into
// "x.qvrs" and "x.qvrs" unseals into "x".
QString SealedTargetBeside(const QString& source, bool seal)
{
    if (seal)
        return ProcessText::SealedLockName(source);
    if (!ProcessText::HasSealedSuffix(QFileInfo(source).fileName()))
        throw UsageError{"give TARGET: without it, SOURCE must end in " + QString::fromLatin1(ProcessText::kSealedSuffix)};
    return ProcessText::SealedUnlockName(source);
}

int RunSeal(QCommandLineParser& p, bool seal)
{
    TSealOptions options;
    if (seal && p.isSet(kKdf)) {
        const std::optional<TSealCost> cost = SealCostByName(p.value(kKdf).toStdString());
        if (!cost)
            throw UsageError{"unknown key cost '" + p.value(kKdf) + "'; valid costs: interactive, moderate, sensitive"};
        options.limits = SealCostLimits(*cost);
    }
    const Endpoints e = TakeEndpoints(p, seal, [seal](const QString& source) { return SealedTargetBeside(source, seal); });
    const TPassword password = ReadPassword(p, seal);
    std::string reason;
    TerminalProgress progress(seal ? "seal" : "unseal", e.sourceSize);
    if (!seal) {
        TSealedInfo info;
        return FinishUnseal("unseal: ",
                            Unseal(e.source, e.target, password.View(), &reason, nullptr, progress.Callback(), &info),
                            reason, info);
    }
    const bool ok = Seal(e.source, e.target, password.View(), options, &reason, nullptr, progress.Callback());
    return ok ? ExitOk : Failed("seal", reason);
}

int RunDigest(QCommandLineParser& p)
{
    if (!p.isSet(kHash))
        throw UsageError{"--hash is required"};
    const THashEntry& h = SelectHash(p);
    QStringList files = Files(p, 1, -1);
    auto hash = h.cls.Create();
    int status = ExitOk;
    std::vector<std::uint8_t> digest(std::size_t(hash->GetHashSize() / 8));
    for (const QString& file : files) {
        try {
            TInputFile in;
            in.Open(Native(file));
            TerminalProgress progress("digest " + file, in.Size());
            TProgressReader reader(in, in.Size(), progress.Callback());
            hash->Init();
            hash->UpdateStream(reader, in.Size());
            hash->Final(digest.data());
            QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex();
            // The name as the system gave it, as sha256sum prints it.
            std::fwrite(hex.constData(), 1, std::size_t(hex.size()), stdout);
            std::fputs("  ", stdout);
            const QByteArray name = NX_File::NativeName(file);
            std::fwrite(name.constData(), 1, std::size_t(name.size()), stdout);
            std::fputc('\n', stdout);
        } catch (const std::exception& e) {
            PrintErr("digest: " + CoreText(e.what()));
            status = ExitFailed;
        }
    }
    return status;
}

int RunPasswordLock(QCommandLineParser& p, bool lock)
{
    const Endpoints e = TakeEndpoints(p, lock);
    const TPassword password = ReadPassword(p, lock);
    std::string reason;
    TerminalProgress progress(lock ? "lock" : "unlock", e.sourceSize);
    if (!PasswordLockFile(e.source, e.target, password.View(), lock ? TLockDirection::Lock : TLockDirection::Unlock,
                          progress.Callback(), &reason))
        return Failed(lock ? "lock" : "unlock", reason);
    return ExitOk;
}

int RunKeyFileLock(QCommandLineParser& p, bool lock)
{
    QString key = QCoreApplication::applicationDirPath() + "/Picture/Pic_001.jpg";
    if (p.isSet(kKey)) {
        key = p.value(kKey);
        if (key == "-")
            throw UsageError{"'-' is not accepted for --key: give a file path"};
    }
    const Endpoints e = TakeEndpoints(p, lock);
    std::string reason;
    TerminalProgress progress(lock ? "keylock" : "keyunlock", e.sourceSize);
    if (!KeyFileLockFile(e.source, e.target, Native(key), progress.Callback(), &reason))
        return Failed(lock ? "keylock" : "keyunlock", reason);
    return ExitOk;
}

int RunWipe(QCommandLineParser& p)
{
    QStringList files = Files(p, 1, -1);
    const bool ask = !p.isSet(kYes);
    if (ask && !HasTerminal())
        throw UsageError{"no terminal to confirm on; give --yes to wipe without asking"};
    int status = ExitOk;
    for (const QString& file : files) {
        const std::string reach = NX_File::OverwriteReachNote(file);
        if (!reach.empty())
            PrintErr("wipe: " + file + ": " + QString::fromStdString(reach));
        if (ask) {
            const std::optional<QString> answer =
                AskLine(("Wipe " + NX_File::ShownName(file) + "? [y/N] ").toUtf8().constData());
            const QString a = answer.value_or(QString()).trimmed().toLower();
            if (a != "y" && a != "yes")
                continue;
        }
        try {
            const std::uint64_t size = FileSize(file);
            TerminalProgress progress("wipe " + file, size);
            TPercentProgress percent(size * NX_File::kWipePasses, progress.Callback());
            std::uint64_t written = 0;
            NX_File::WipeFile(file, [&](int, std::size_t bytes) { percent.Reached(written += bytes); });
        } catch (const std::exception& e) {
            PrintErr("wipe: " + CoreText(e.what()));
            status = ExitFailed;
        }
    }
    return status;
}

int RunCiphers(QCommandLineParser& p)
{
    Files(p, 0, 0);
    for (const auto& e : CipherCatalogue()) {
        const int block = e.cls.GetBlockSize();
        PrintOut(QString("%1 %2 %3 key %4 bits, block %5\n")
                     .arg(QString::fromLatin1(e.shortName), -9)
                     .arg(QString::fromStdString(e.cls.GetAlgorithm()), -10)
                     .arg(QString::fromUtf8(e.displayName), -46)
                     .arg(e.cls.GetMaxKeySize())
                     .arg(block > 0 ? QString("%1 bits").arg(block) : QString("N/A")));
    }
    return ExitOk;
}

int RunHashes(QCommandLineParser& p)
{
    Files(p, 0, 0);
    for (const auto& e : HashCatalogue()) {
        PrintOut(QString("%1 %2 %3 digest %4 bits\n")
                     .arg(QString::fromLatin1(e.shortName), -10)
                     .arg(QString::fromStdString(e.cls.GetAlgorithm()), -25)
                     .arg(QString::fromUtf8(e.displayName), -32)
                     .arg(e.cls.GetHashSize()));
    }
    return ExitOk;
}

// The batch's kinds, as the window numbers them.
struct BatchKind {
    const char* name;
    TProcessKind kind;
};
constexpr BatchKind kBatchKinds[] = {
    {"lock", pkPasswordLock},       {"unlock", pkPasswordUnlock},         {"keylock", pkObjectFileLock},
    {"keyunlock", pkObjectFileUnlock}, {"protect", pkStandardEncryption}, {"unprotect", pkStandardDecryption},
};

// The command line's side of the process controller: the settings come from
// the options, failures go to stderr as they happen (in list order).
class BatchHost : public TProcessHost {
public:
    BatchHost(TProcessKind kind, TProcessOptions options) : fKind(kind), fOptions(std::move(options)) {}
    TProcessOptions ProcessOptions() const override { return fOptions; }
    TProcessKind PreparedKind() const override { return fKind; }
    void AppendLogLines(const QStringList&) override {}
    void BatchFileEnded(const QString& source, const QString&, bool ok, const QString& reason) override
    {
        if (!ok)
            PrintErr("batch: " + source + ": " + reason);
    }

private:
    TProcessKind fKind;
    TProcessOptions fOptions;
};

int RunBatch(QCommandLineParser& p)
{
    const QStringList args = Files(p, 2, 2);
    const BatchKind* kind = nullptr;
    for (const BatchKind& k : kBatchKinds)
        if (args[0] == QLatin1String(k.name))
            kind = &k;
    if (!kind)
        throw UsageError{"unknown kind '" + args[0] + "'; valid kinds: lock, unlock, keylock, keyunlock, protect, unprotect"};
    if (!p.isSet(kTo))
        throw UsageError{"--to FOLDER is required"};
    int jobs = QThread::idealThreadCount();
    if (p.isSet(kJobs)) {
        bool number = false;
        jobs = p.value(kJobs).toInt(&number);
        if (!number || jobs < 1 || jobs > 64)
            throw UsageError{"--jobs takes a number from 1 to 64"};
    }
    const bool keyFile = kind->kind == pkObjectFileLock || kind->kind == pkObjectFileUnlock;
    const bool standard = kind->kind == pkStandardEncryption || kind->kind == pkStandardDecryption;
    if (!keyFile && p.isSet(kKey))
        throw UsageError{"--key belongs to keylock and keyunlock"};
    if (!standard && (p.isSet(kCipher) || p.isSet(kHash)))
        throw UsageError{"--cipher and --hash belong to protect and unprotect"};
    if (keyFile && (p.isSet(kPassword) || p.isSet(kPasswordFile)))
        throw UsageError{"keylock and keyunlock take no password"};
    const TCipherEntry& cipher = SelectCipher(p);
    const THashEntry& hash = SelectHash(p);

    const std::optional<QStringList> list = FileLists::LoadNameList(args[1]);
    if (!list) {
        PrintErr("batch: cannot read the list file " + args[1]);
        return ExitFailed;
    }
    if (list->isEmpty()) {
        PrintErr("batch: the list names no files");
        return ExitFailed;
    }
    QStringList sources;
    for (const QString& name : *list)
        sources << NX_File::AbsoluteName(name);

    const QString folder = NX_File::AbsoluteName(p.value(kTo));
    if (!NX_File::IsFolder(folder) && !NX_File::ForcePath(folder)) {
        PrintErr("batch: cannot make the folder " + folder);
        return ExitFailed;
    }
    NX_System::ProtectedFolder = NX_System::UnlockFolder = NX_File::IncludeTrailingSeparator(folder);
    NX_System::PacketModeOn = true;
    if (keyFile) {
        NX_System::ObjectFile = QCoreApplication::applicationDirPath() + "/Picture/Pic_001.jpg";
        if (p.isSet(kKey))
            NX_System::ObjectFile = NX_File::AbsoluteName(p.value(kKey));
    }
    const TPassword secret = keyFile ? TPassword() : ReadPassword(p, kind->kind % 2 == 1);
    // The controller takes the password as text; its tasks share this one
    // string, which is wiped when the batch is over.
    const QString password = QString::fromUtf16(secret.View().data(), qsizetype(secret.View().size()));
    struct TWipe {
        const QString& s;
        ~TWipe() { WipeShared(s); }
    } wipe{password};

    TProcessOptions options;
    options.cipherName = QString::fromUtf8(cipher.displayName);
    options.hashName = QString::fromUtf8(hash.displayName);
    options.cipher = [&cipher] { return &cipher.cls; };
    options.hash = [&hash] { return &hash.cls; };
    BatchHost host(kind->kind, options);
    TProcessController controller(&host);
    const TBatchSummary summary = controller.RunBatch(kind->kind, sources, password, password, jobs);
    PrintOut(ProcessControl::BatchResultText(kind->kind, summary.done, summary.failed, summary.total) + "\n");
    return summary.failed > 0 ? ExitFailed : ExitOk;
}

// What the one-file commands say about SOURCE and TARGET.
constexpr const char* kStreamNotes =
    "SOURCE '-' reads standard input and TARGET '-' writes standard output, in constant memory; a TARGET that "
    "names an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is written into it the same "
    "way. An existing TARGET is refused (\"TARGET exists; use --force to replace it\"); with --force it is replaced "
    "only once the result is complete. Binary output to a terminal is refused unless --force.";
constexpr const char* kUnsealNotes =
    "SOURCE '-' reads standard input and TARGET '-' writes standard output, in constant memory; a TARGET that "
    "names an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is written into it the same "
    "way. Written to a stream, each chunk is passed on once it has been authenticated; when a later chunk turns "
    "out damaged the command fails (status 1) and what was already written must be discarded. An existing TARGET "
    "is refused (\"TARGET exists; use --force to replace it\"); with --force it is replaced only once the result "
    "is complete.";

std::vector<Command> Commands()
{
    const std::vector<const QCommandLineOption*> standard = {&kCipher, &kHash, &kPassword, &kPasswordFile, &kForce};
    const std::vector<const QCommandLineOption*> password = {&kPassword, &kPasswordFile, &kForce};
    const std::vector<const QCommandLineOption*> key = {&kKey, &kForce};
    std::vector<Command> list = {
        {"protect", "Protect a file into a standard container (salt, vector, CBC ciphertext).", "SOURCE TARGET",
         standard, [](QCommandLineParser& p) { return RunStandard(p, true); }, kStreamNotes},
        {"unprotect", "Unprotect a standard container. A wrong password is not detected: it gives other bytes.",
         "SOURCE TARGET", standard, [](QCommandLineParser& p) { return RunStandard(p, false); }, kStreamNotes},
        {"seal",
         "Seal a file: Argon2id key, authenticated chunks; a wrong password and any change are detected. Without "
         "TARGET the result is SOURCE.qvrs. Sealed from standard input, the container records no name and the time "
         "of sealing.",
         "SOURCE [TARGET]", {&kKdf, &kPassword, &kPasswordFile, &kForce},
         [](QCommandLineParser& p) { return RunSeal(p, true); }, kStreamNotes},
        {"unseal",
         "Unseal a sealed container; restores the file's modification time. Without TARGET, NAME.qvrs unseals "
         "into NAME.",
         "SOURCE [TARGET]", password, [](QCommandLineParser& p) { return RunSeal(p, false); }, kUnsealNotes},
        {"lock", "Password lock: each byte XOR the low byte of the password's characters, in turn.",
         "SOURCE TARGET", password, [](QCommandLineParser& p) { return RunPasswordLock(p, true); }, kStreamNotes},
        {"unlock", "Undo the password lock (the same transformation).", "SOURCE TARGET", password,
         [](QCommandLineParser& p) { return RunPasswordLock(p, false); }, kStreamNotes},
        {"keylock", "Object-file lock: each byte XOR the key file's bytes, in turn.", "SOURCE TARGET", key,
         [](QCommandLineParser& p) { return RunKeyFileLock(p, true); }, kStreamNotes},
        {"keyunlock", "Undo the object-file lock (the same transformation).", "SOURCE TARGET", key,
         [](QCommandLineParser& p) { return RunKeyFileLock(p, false); }, kStreamNotes},
        {"batch",
         "Lock or unlock every file of a list file (one path a line) into a folder; one summary line, status 1 when "
         "any file failed.",
         "lock|unlock|keylock|keyunlock|protect|unprotect LISTFILE",
         {&kTo, &kJobs, &kPassword, &kPasswordFile, &kCipher, &kHash, &kKey}, RunBatch,
         "The list is split at line feeds only (a carriage return before one is dropped) and each name is taken "
         "as the bytes it holds. A result whose name is taken in the folder gets a free name (\"name (2).ext\"); "
         "nothing there is replaced."},
        {"wipe", "Overwrite each file three times with random data, then delete it. Asks first unless --yes.",
         "FILE...", {&kYes}, RunWipe},
        {"digest", "Print the lower-case hex digest of each file, as sha256sum does.", "FILE...", {&kHash},
         RunDigest},
        {"ciphers", "List the ciphers: short name, algorithm, display name, sizes.", "", {}, RunCiphers},
        {"hashes", "List the hashes: short name, algorithm, display name, digest size.", "", {}, RunHashes},
    };
    return list;
}

QString GeneralHelp(const std::vector<Command>& commands)
{
    QString text = "Usage: qvr-cli COMMAND [OPTIONS] ARGUMENTS\n\nCommands:\n";
    for (const Command& c : commands)
        text += QString("  %1 ").arg(QString::fromLatin1(c.name), -10) + WrapText(QString::fromLatin1(c.summary), 13)
                + "\n";
    text += "\n" + WrapText("'qvr-cli COMMAND --help' or 'qvr-cli help COMMAND' describes one command; 'qvr-cli "
                            "--version' shows the version.", 0)
            + "\nExit status: 0 success, 1 the operation failed, 2 bad usage.\n";
    return text;
}

// Standard output must have taken everything: a listing cut short by a full
// disk or a closed pipe is a failure.
int CheckedOutput(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno;
        std::fprintf(stderr, "qvr-cli: cannot write standard output: %s\n", std::strerror(err));
        return status == ExitOk ? ExitFailed : status;
    }
    return status;
}

int RunCommand(const QStringList& arguments);

} // namespace

int Run(const QStringList& givenArguments, int argc, char** argv)
{
    // The process's own arguments are taken as the bytes it was given (Qt's
    // decoded ones have bytes that are not UTF-8 replaced, which would name
    // other files).
    QStringList arguments = givenArguments;
    if (argc > 0) {
        arguments.clear();
        for (int i = 0; i < argc; ++i)
            arguments << NX_File::NameFromNative(QByteArray(argv[i]));
    }
    gRawPasswords.clear();
    gArguments = &arguments;
    // A password given as an argument is copied here, then wiped from the
    // process's argument memory (which the process list and a core show).
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            break;
        if (arg == "--password" && i + 1 < argc) {
            gRawPasswords.push_back(QByteArray(argv[++i]));
            WipeBytes(argv[i], std::strlen(argv[i]));
        } else if (arg.startsWith("--password=")) {
            gRawPasswords.push_back(arg.mid(11));
            WipeBytes(argv[i] + 11, std::strlen(argv[i] + 11));
        }
        WipeShared(arg);
    }
    const int status = CheckedOutput(RunCommand(arguments));
    WipeGivenPasswords();
    gArguments = nullptr;
    return status;
}

namespace {

int RunCommand(const QStringList& arguments)
{
    const std::vector<Command> commands = Commands();
    if (arguments.size() < 2) {
        std::fputs(GeneralHelp(commands).toUtf8().constData(), stderr);
        return ExitUsage;
    }
    QString name = arguments[1];
    QStringList rest = arguments.mid(2);
    // "help COMMAND" is "COMMAND --help".
    if (name == "help" && !rest.isEmpty()) {
        name = rest.takeFirst();
        rest = {"--help"};
    }
    if (name == "--help" || name == "-h" || name == "help") {
        PrintOut(GeneralHelp(commands));
        return ExitOk;
    }
    // --version anywhere before "--" shows the version, as --help does.
    const qsizetype end = rest.indexOf("--");
    if (name == "--version" || rest.mid(0, end < 0 ? rest.size() : end).contains("--version")) {
        PrintOut(QString("qvr-cli %1\n").arg(QVR_VERSION));
        return ExitOk;
    }
    auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return name == c.name; });
    if (it == commands.end()) {
        PrintErr("unknown command '" + name + "'");
        std::fputs(GeneralHelp(commands).toUtf8().constData(), stderr);
        return ExitUsage;
    }

    QCommandLineParser parser;
    std::vector<const QCommandLineOption*> options = it->options;
    options.insert(options.begin(), {&kHelp, &kVersion});
    for (const QCommandLineOption* option : options)
        parser.addOption(*option);
    rest.prepend(arguments[0] + " " + name);
    try {
        if (!parser.parse(rest))
            throw UsageError{parser.errorText()};
        if (parser.isSet(kHelp)) {
            PrintOut(CommandHelp(name, QString::fromLatin1(it->arguments), QString::fromLatin1(it->summary),
                                 QString::fromLatin1(it->notes), options));
            return ExitOk;
        }
        return it->run(parser);
    } catch (const UsageError& e) {
        PrintErr(name + ": " + e.text);
        std::fprintf(stderr, "Try 'qvr-cli %s --help'.\n", name.toUtf8().constData());
        return ExitUsage;
    } catch (const std::exception& e) {
        PrintErr(name + ": " + CoreText(e.what()));
        return ExitFailed;
    }
}

} // namespace

} // namespace cli

} // namespace qvr
