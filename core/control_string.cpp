/*
 * Reads a control string from the RGB bytes of a picture region and can bind it to the machine.
 * BuildControlString clamps the region to the picture. It keeps every colour byte above
 * kControlByteThreshold as one character. When bindWithDevice is set, it passes the text to DSP,
 * which adds the machine identifier character by character.
 */
#include "core/control_string.h"

#include "core/machine_id.h"

#include <algorithm>

namespace qvr {

QString BuildControlString(const TRgbPixels& pixels, const TKeyRect& region, bool bindWithDevice)
{
    const int left = std::max(region.Left, 0);
    const int top = std::max(region.Top, 0);
    // With no pixel data, right is 0, so neither loop runs and the text is empty.
    const int right = pixels.Bits ? std::min(region.Right, pixels.Width) : 0;
    const int bottom = std::min(region.Bottom, pixels.Height);

    QString text;
    for (int x = left; x < right && text.size() < kControlStringStop; ++x) {
        for (int y = top; y < bottom; ++y) {
            const uchar* pixel = pixels.Bits + y * pixels.BytesPerLine + 3 * qsizetype(x);
            for (int c = 0; c < 3; ++c) {
                if (pixel[c] > kControlByteThreshold)
                    text += QChar(char16_t(pixel[c]));
            }
            // The length is checked only after a whole pixel, so up to three characters can pass
            // 100: 99 characters plus three bytes gives 102.
            if (text.size() >= kControlStringStop)
                break;
        }
    }
    return bindWithDevice ? DSP(text) : text;
}

QString DSP(const QString& text, const QString& machineId)
{
    QString key = machineId;
    key.remove(QStringLiteral(" - "));
    const qsizetype m = key.size();
    if (m == 0) // no identifier to fold with: nothing to divide by
        return text;
    QString folded = text;
    for (qsizetype p = 0; p < folded.size(); ++p)
        folded[p] = QChar(char16_t(folded[p].unicode() + key[(p + 1) % m].unicode()));
    return folded;
}

QString DSP(const QString& text)
{
    // The identifier is fetched again on every call.
    return DSP(text, NX_System::GetMachineId());
}

} // namespace qvr
