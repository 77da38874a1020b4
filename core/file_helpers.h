// File helpers: file names as the system gives them, secure wipe, random
// blocks, folder creation, special folders.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvr {

namespace NX_File {

inline constexpr std::size_t kWipeBlock = 4096;
inline constexpr int kWipePasses = 3;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// File names are bytes to the system and need not be UTF-8. A name's text is
// its UTF-8 decoding with every byte that is not part of valid UTF-8 taken as
// one character U+DC80..U+DCFF (byte 0x80..0xFF); NativeName undoes exactly
// that, so every name survives the trip through a QString. Every path that
// reaches the system goes through NativeName (QFile::encodeName would turn
// such bytes into replacement characters and name another file).
QString NameFromNative(const QByteArray& bytes);
QByteArray NativeName(const QString& name);
// The name for messages: each byte that is not UTF-8 shown as \xNN.
QString ShownName(const QString& name);
// True when the name holds bytes that are not UTF-8.
bool HasUndecodableBytes(const QString& name);
// The path made absolute against the working folder, without asking the
// system anything else (and without losing bytes of either).
QString AbsoluteName(const QString& path);
// lstat succeeds: something of that name is there (a dangling link too).
bool NameExists(const QString& path);
// The path names a folder (links followed).
bool IsFolder(const QString& path);

// Fills the block with bytes from the operating system's random source.
void FillRandomBlock(void* block, std::size_t size = kWipeBlock);

// Overwrites the file three times with a freshly drawn random block (the
// block repeated over the file, the last part cut to fit), syncing after
// each pass, then gives it a random name in its folder, cuts it to zero
// length and deletes it. A file that cannot be opened, or whose name the
// folder does not allow to remove, raises qvr::TFileError and is not
// touched; a failure later on raises qvr::TFileError too.
// onWrite, when given, sees the size of every write (for tests).
void WipeFile(const QString& path, const std::function<void(int pass, std::size_t bytes)>& onWrite = {});

// The overwrite passes of WipeFile over an open file (shown names it in
// errors); its name and size are left as they are.
void OverwriteOpenFile(int fd, const std::string& shown,
                       const std::function<void(int pass, std::size_t bytes)>& onWrite = {});

// Why overwriting the file may not reach the blocks that held its data (a
// copy-on-write file system, a non-rotating device), or empty when nothing
// is known against it.
std::string OverwriteReachNote(const QString& path);
// The same from a statfs file-system magic number and the device's
// rotational flag (1, 0, or -1 when unknown).
std::string OverwriteReachNote(unsigned long fileSystem, int rotational);

// Creates every missing level of the folder path; true when all exist.
bool ForcePath(const QString& path);

// The path of a special folder, created if missing; empty on failure.
// 46 (common documents) is the user's documents folder here.
QString GetSpecialFolder(int csidl);

// Appends "/" unless the folder already ends with one.
QString IncludeTrailingSeparator(const QString& folder);
// The file name part of a path: the text after the last "/".
QString ExtractFileName(const QString& path);

} // namespace NX_File

} // namespace qvr
