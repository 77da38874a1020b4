// The four built-in key pictures, the control string read from a region of
// one of them, the device fold, and the "Digital Objects" window.
#pragma once

#include "gui/dialog.h"

#include <QImage>
#include <QString>

class QLabel;

// Size of every key picture. The pictures are part of the password format:
// control strings depend on each of their bytes.
inline constexpr int kKeyPictureWidth = 128;
inline constexpr int kKeyPictureHeight = 143;
inline constexpr int kKeyPictureCount = 4;
// Only the top-left part of a picture is shown in the settings window, and
// only that part can be selected.
inline constexpr int kKeyViewWidth = 121;
inline constexpr int kKeyViewHeight = 137;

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

// Key picture 0..3 ("Object No1" to "Object No4"), 24 bits per pixel; a null
// image for any other index.
QImage KeyPicture(int index);

// The control string of a region: the pixels are walked column by column
// (down each column, then right), and each of their red, green and blue bytes
// above 30 becomes one character of that code. The walk stops once the text
// has 100 or more characters. Pixels outside the picture are skipped. With
// bindWithDevice the text is folded with the machine identifier (DSP).
QString BuildControlString(const QImage& picture, const TKeyRect& region, bool bindWithDevice);

// The device fold: character p of the text plus character (p + 1) mod m of
// the machine identifier without its " - " separators (m its length), as a
// 16-bit code unit. Returned unchanged when the text or the identifier is empty.
QString DSP(const QString& text, const QString& machineId);
// The same with the machine identifier computed afresh (GetMachineId).
QString DSP(const QString& text);

// "Digital Objects": the four key pictures two by two; nothing to choose here.
class TImageForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TImageForm(QWidget* parent = nullptr);

    QLabel* I1 = nullptr;
    QLabel* I2 = nullptr;
    QLabel* I3 = nullptr;
    QLabel* I4 = nullptr;
};
