// What a downloaded update file says: any body, and its version text
// compared with a version taken from the input too.
#include "core/update_file.h"

#include <cstdint>
#include <cstdlib>

using namespace qvr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString newest = UpdateFile::NewestVersion(body);
    const QStringList lines = UpdateFile::SplitLines(QString::fromUtf8(body));
    if (!newest.isEmpty() && (lines.size() < 2 || newest != lines[1]))
        std::abort(); // the version is the second line as it stands
    const qsizetype half = body.size() / 2;
    UpdateFile::NamesThisRelease(newest, QString::fromUtf8(body.left(half)));
    UpdateFile::NamesThisRelease(QString::fromUtf8(body.mid(half)), newest);
    return 0;
}
