// Reading a list file of packet mode: any bytes, with or without a
// byte-order mark, with any line ends.
#include "tests/fuzz/fuzz_input.h"
#include "core/file_lists.h"

using namespace qvr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qvr::fuzz::TInputAsFile input(data, size);
    FileLists::ListEncoding encoding;
    const auto lines = FileLists::LoadListFile(QString::fromStdString(input.Path()), &encoding);
    if (!lines)
        std::abort(); // a readable file always gives lines
    for (const QString& line : *lines)
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            std::abort(); // a line end inside a line
    return 0;
}
