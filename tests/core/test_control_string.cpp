// The control string read from a region of a picture's RGB bytes, and the
// device fold.
#include "core/control_string.h"
#include "tests/common/qt_print.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>

using namespace qvr;

namespace {

using Rgb = std::array<uchar, 3>;

// A picture whose rows are padded past their last pixel, as image libraries
// align them; the padding bytes are bright, so a reader that steps by
// 3 * Width instead of BytesPerLine picks them up.
class Picture {
public:
    Picture(int width, int height, const std::function<Rgb(int x, int y)>& colour)
        : m_width(width), m_height(height), m_bytesPerLine(3 * width + 5),
          m_bytes(m_bytesPerLine * height, char(0xEE))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                for (int i = 0; i < 3; ++i)
                    m_bytes[y * m_bytesPerLine + 3 * x + i] = char(c[i]);
            }
    }
    TRgbPixels Pixels() const
    {
        return {reinterpret_cast<const uchar*>(m_bytes.constData()), m_width, m_height, m_bytesPerLine};
    }

private:
    int m_width;
    int m_height;
    qsizetype m_bytesPerLine;
    QByteArray m_bytes;
};

QString Codes(std::initializer_list<int> codes)
{
    QString text;
    for (int c : codes)
        text += QChar(char16_t(c));
    return text;
}

QString Read(const Picture& picture, const TKeyRect& region)
{
    return BuildControlString(picture.Pixels(), region, false);
}

} // namespace

TEST(ControlString, LengthStopsAfterThePixelThatReaches100)
{
    const Picture bright(3, 120, [](int, int) { return Rgb{200, 201, 202}; });
    // One counting byte per pixel: the walk must take exactly 100 pixels.
    const Picture oneByte(2, 80, [](int, int) { return Rgb{0, 90, 30}; });
    struct Case {
        const char* name;
        const Picture* picture;
        TKeyRect region;
        int length;
    };
    const Case cases[] = {
        {"33 pixels", &bright, {0, 0, 1, 33}, 99},
        {"34 pixels", &bright, {0, 0, 1, 34}, 102},
        {"a whole column and more", &bright, {0, 0, 3, 120}, 102},
        {"one byte per pixel", &oneByte, {0, 0, 2, 80}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(*c.picture, c.region).size(), c.length);
    }
}

TEST(ControlString, WalksDownEachColumnBeforeMovingRight)
{
    const Picture twoColumns(2, 100, [](int x, int) { return x == 0 ? Rgb{65, 66, 67} : Rgb{97, 98, 99}; });
    EXPECT_EQ(Read(twoColumns, {0, 0, 2, 100}), QString("ABC").repeated(34));

    const Picture square(4, 4, [](int x, int y) {
        const uchar base = uchar(40 + 20 * x + 10 * y);
        return Rgb{base, uchar(base + 1), uchar(base + 2)};
    });
    // (1,1), (1,2), (2,1), (2,2) in that order.
    EXPECT_EQ(Read(square, {1, 1, 3, 3}), Codes({70, 71, 72, 80, 81, 82, 90, 91, 92, 100, 101, 102}));
}

TEST(ControlString, OnlyBytesAbove30Count)
{
    const Picture picture(3, 1, [](int x, int) {
        switch (x) {
        case 0:
            return Rgb{30, 31, 255};
        case 1:
            return Rgb{0, 10, 30};
        default:
            return Rgb{29, 200, 0};
        }
    });
    EXPECT_EQ(Read(picture, {0, 0, 3, 1}), Codes({31, 255, 200}));
    EXPECT_EQ(Read(picture, {1, 0, 2, 1}), QString(""));
}

TEST(ControlString, EmptyRegionsGiveAnEmptyText)
{
    const Picture bright(10, 10, [](int, int) { return Rgb{200, 200, 200}; });
    const TKeyRect regions[] = {
        {5, 5, 5, 9},    // no width
        {2, 6, 8, 6},    // no height
        {7, 0, 3, 5},    // Right before Left
        {0, 8, 5, 2},    // Bottom before Top
        {20, 20, 30, 30} // outside the picture
    };
    for (const TKeyRect& r : regions) {
        const QString text = Read(bright, r);
        EXPECT_TRUE(text.isEmpty()) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
    // No picture at all.
    EXPECT_EQ(BuildControlString(TRgbPixels{}, {0, 0, 10, 10}, false), QString(""));
    EXPECT_EQ(BuildControlString(TRgbPixels{}, {0, 0, 10, 10}, true), QString(""));
}

TEST(ControlString, RegionsAreClippedToThePicture)
{
    // The padding after each row is bright: reading it would add characters.
    const Picture bright(10, 10, [](int, int) { return Rgb{200, 200, 200}; });
    EXPECT_EQ(Read(bright, {-3, -3, 2, 1}), QString(6, QChar(200)));
    EXPECT_EQ(Read(bright, {8, 8, 20, 20}), QString(12, QChar(200)));
}

// Identifier 1A2B3C4D - E609 - 08164 folds with "1A2B3C4DE60908164" (17
// characters): position p takes key character (p + 1) mod 17.
TEST(DeviceFold, AddsTheFollowingIdentifierCharacter)
{
    const QString id = "1A2B3C4D - E609 - 08164";
    EXPECT_EQ(DSP("ABC", id), Codes({'A' + 'A', 'B' + '2', 'C' + 'B'}));

    const QString folded = DSP(QString(18, QChar('a')), id);
    ASSERT_EQ(folded.size(), 18);
    EXPECT_EQ(folded[0].unicode(), 'a' + 'A');  // second key character
    EXPECT_EQ(folded[15].unicode(), 'a' + '4'); // last key character
    EXPECT_EQ(folded[16].unicode(), 'a' + '1'); // position m - 1: the first
    EXPECT_EQ(folded[17].unicode(), 'a' + 'A'); // and round again

    // Sums are kept as 16-bit code units.
    EXPECT_EQ(DSP(Codes({0xFFF0}), id), Codes({(0xFFF0 + 'A') & 0xFFFF}));
    EXPECT_EQ(DSP("", id), QString(""));
    EXPECT_EQ(DSP("ABC", ""), QString("ABC"));
}
