// The control string read from a region of a key picture, and the device
// fold that binds a text to the machine identifier. The picture arrives as
// rows of RGB bytes, so that the reading needs no image library.
#pragma once

#include <QString>
#include <QtGlobal>

namespace qvr {

// Bytes above this value count in a control string; bytes of 30 or less add nothing.
inline constexpr int kControlByteThreshold = 30;
// The walk stops after the pixel that brings the text to this length, so a
// control string has at most 102 characters.
inline constexpr int kControlStringStop = 100;

// A region in picture pixels; Right and Bottom are exclusive.
struct TKeyRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TKeyRect&) const = default;
};

// Pixels of a picture, three bytes each (red, green, blue), top row first;
// each row starts BytesPerLine bytes after the one above it.
struct TRgbPixels {
    const uchar* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    qsizetype BytesPerLine = 0;
};

// The control string of a region: the pixels are walked column by column
// (down each column, then right), and each of their red, green and blue bytes
// above 30 becomes one character of that code. The walk stops once the text
// has 100 or more characters. Pixels outside the picture are skipped. With
// bindWithDevice the text is folded with the machine identifier (DSP).
QString BuildControlString(const TRgbPixels& pixels, const TKeyRect& region, bool bindWithDevice);

// The device fold: character p of the text plus character (p + 1) mod m of
// the machine identifier without its " - " separators (m its length), as a
// 16-bit code unit. Returned unchanged when the text or the identifier is empty.
QString DSP(const QString& text, const QString& machineId);
// The same with the machine identifier computed afresh (GetMachineId).
QString DSP(const QString& text);

} // namespace qvr
