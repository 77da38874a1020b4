// The four built-in key pictures, the control string read from a region of
// one of them, and the "Digital Objects" window.
#pragma once

#include "core/control_string.h"
#include "gui/dialog.h"

#include <QImage>
#include <QString>

class QLabel;

namespace qvr {

// Size of every key picture. The pictures are part of the password format:
// control strings depend on each of their bytes.
inline constexpr int kKeyPictureWidth = 128;
inline constexpr int kKeyPictureHeight = 143;
inline constexpr int kKeyPictureCount = 4;
// Only the top-left part of a picture is shown in the settings window, and
// only that part can be selected.
inline constexpr int kKeyViewWidth = 121;
inline constexpr int kKeyViewHeight = 137;

// Key picture 0..3 ("Object No1" to "Object No4"), 24 bits per pixel; a null
// image for any other index.
QImage KeyPicture(int index);

// The control string of a region of a picture (core/control_string.h); the
// picture is read as 24-bit RGB.
QString BuildControlString(const QImage& picture, const TKeyRect& region, bool bindWithDevice);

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

} // namespace qvr
