// The control string from a picture's pixels: a picture of up to 64 by 64
// pixels with rows of any padding, a region anywhere (inside, across or
// outside the picture, or inverted), and the device fold with an identifier
// from the input.
#include "core/control_string.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace qvr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const int width = data[0] % 65, height = data[1] % 65, padding = data[2] % 8;
    auto coordinate = [](std::uint8_t b) { return int(std::int8_t(b)) * 2; }; // -256 .. 254
    const TKeyRect region{coordinate(data[3]), coordinate(data[4]), coordinate(data[5]), coordinate(data[6])};
    const bool fold = data[7] & 1;
    const std::size_t idLength = data[8] % 32;
    data += 9;
    size -= 9;
    const qsizetype bytesPerLine = qsizetype(width) * 3 + padding;
    std::vector<uchar> pixels(std::size_t(bytesPerLine) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size() && i < size; ++i)
        pixels[i] = data[i];
    const TRgbPixels picture{pixels.data(), width, height, bytesPerLine};
    const QString text = BuildControlString(picture, region, false);
    if (text.size() > kControlStringStop + 2)
        std::abort(); // longer than a control string can be
    for (QChar c : text)
        if (c.unicode() <= kControlByteThreshold || c.unicode() > 255)
            std::abort(); // a character no pixel byte gives
    if (fold) {
        QString id;
        for (std::size_t i = 0; i < idLength && i < size; ++i)
            id += QChar(char16_t(data[size - 1 - i]));
        const QString folded = DSP(text, id);
        if (folded.size() != text.size())
            std::abort();
    }
    return 0;
}
