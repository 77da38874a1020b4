// The key pictures, the control string read from a region of one of them,
// the device fold with the machine identifier, and the region selection of
// the settings window.
#include "gui/settings/images_window.h"
#include "core/job_state.h"
#include "gui/settings/system_settings_window.h"

#include "gui/message_box.h"
#include "tests/common/qt_print.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace qvr;

namespace qvr {
// Regions read as (Left,Top,Right,Bottom) in failure messages (found by
// argument-dependent lookup, so beside the type).
static std::ostream& operator<<(std::ostream& out, const TKeyRect& r)
{
    // Static, so each test file can keep its own copy without clashing at link time.
    return out << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")";
}
} // namespace qvr

namespace {

// Builds an RGB888 picture pixel by pixel from the callback, so a test fixes every channel value.
QImage Picture(int width, int height, const std::function<QRgb(int x, int y)>& colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// Each int becomes one UTF-16 code unit; values above 0xFFFF would be cut by the char16_t
// conversion.
QString Codes(std::initializer_list<int> codes)
{
    QString text;
    for (int c : codes)
        text += QChar(char16_t(c));
    return text;
}

} // namespace

// The pictures are part of the password format: control strings depend on
// every one of their bytes. The digests are those that
// scripts/make-key-pictures.py printed when the pictures were made.
TEST(KeyPictures, PixelBytesAreUnchanged)
{
    const char* digests[kKeyPictureCount] = {
        "9992c76fe502010790e786e811684584b52653ef853c4d1665729b419684b2a7",
        "90e006e9b1f0ab824fb5dd1583b417cc65e7440ff1a01dbed090d1ed3bf7a6cd",
        "3760c176c9206ec40af0886970d30ee84003ed01f89f5e1345b4daf8c4af36cf",
        "0efbb7e12191a903e1dfda14796ae12fb5d45d6ee00cf7dd440a278fc06f6519",
    };
    for (int i = 0; i < kKeyPictureCount; ++i) {
        SCOPED_TRACE(i);
        const QImage picture = KeyPicture(i);
        // Size and format are checked first, because the hash reads each scan line as exactly 3
        // bytes per pixel.
        ASSERT_EQ(picture.size(), QSize(kKeyPictureWidth, kKeyPictureHeight));
        ASSERT_EQ(picture.format(), QImage::Format_RGB888);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int y = 0; y < picture.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(picture.constScanLine(y)), 3 * picture.width()));
        EXPECT_EQ(hash.result().toHex(), digests[i]);
    }
    // One past the four digests and below zero both give a null picture.
    EXPECT_TRUE(KeyPicture(4).isNull());
    EXPECT_TRUE(KeyPicture(-1).isNull());
}

// The window's pictures come in any format; the control string reads them as
// 24-bit RGB, whatever their row padding.
TEST(ControlString, ReadsAnyImageFormatAsRgb)
{
    // Channels stay in range: the largest, at x 4 and y 6, are 140, 145 and 64.
    const QImage picture = Picture(5, 7, [](int x, int y) { return qRgb(20 + 30 * x, 25 + 20 * y, 40 + x * y); });
    const QString expected = Codes({50, 40, 50, 45, 41, 50, 65, 42, 80, 40, 80, 45, 42, 80, 65, 44});
    // The same picture in four layouts, including 32-bit with alpha and BGR order, must give one
    // string, so the channel order read is fixed whatever the format.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                  QImage::Format_BGR888}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(BuildControlString(picture.convertToFormat(format), {1, 0, 3, 3}, false), expected);
    }
    // A null picture gives an empty string.
    EXPECT_EQ(BuildControlString(QImage(), {0, 0, 5, 5}, false), QString(""));
}

TEST(DeviceFold, BoundControlStringDiffersAtEveryPosition)
{
    // The bound string must equal DSP applied to the plain one and the machine identifier text,
    // keep its length and differ at every position.
    const QImage picture = KeyPicture(1);
    const TKeyRect region{3, 4, 40, 50};
    const QString plain = BuildControlString(picture, region, false);
    const QString bound = BuildControlString(picture, region, true);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(bound, DSP(plain, NX_System::MachineIdText));
    ASSERT_EQ(bound.size(), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i)
        EXPECT_NE(bound[i], plain[i]) << i;
    // A region of zero width and height gives an empty string even with the fold.
    EXPECT_EQ(BuildControlString(picture, {5, 5, 5, 5}, true), QString(""));
}

// ---------------------------------------------------------------------------
// Region selection in the settings window
// ---------------------------------------------------------------------------

namespace {

class RegionSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view is found by object name; the clamp limits in the cases below, 121 for Right and
        // 137 for Bottom, hold for this view size.
        view = form.findChild<QWidget*>("SelectedKeyImage");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->size(), QSize(kKeyViewWidth, kKeyViewHeight));
    }

    // One press, a single move and a release at the target, with no points in between.
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    void Click(QPoint at) { QTest::mouseClick(view, Qt::LeftButton, {}, at); }
    void Hover(QPoint at)
    {
        // A move with no button held, sent straight to the view, so only the cursor shape reacts.
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    void Press(const char* button, int times = 1)
    {
        auto* b = form.findChild<QToolButton*>(button);
        // An ASSERT here only leaves this helper; the calling test goes on.
        ASSERT_NE(b, nullptr) << button;
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(b, Qt::LeftButton);
    }
    TKeyRect Boxes() const
    {
        // Text that is not a number reads as 0 through toInt.
        return {form.XoEdit->text().toInt(), form.YoEdit->text().toInt(), form.XrEdit->text().toInt(),
                form.YrEdit->text().toInt()};
    }
    QString Text() const { return form.ControlStringLabel->text(); }
    // Expected strings come straight from the picture without the fold, for comparison with the
    // label.
    static QString StringOf(int picture, const TKeyRect& r) { return BuildControlString(KeyPicture(picture), r, false); }

    TSystemSettingsForm form;
    QWidget* view = nullptr;
};

TEST_F(RegionSelection, DraggingDrawsANormalisedRegionClampedToTheView)
{
    struct Case {
        const char* name;
        QPoint from, to;
        TKeyRect region;
    };
    const Case cases[] = {
        {"down and right", {10, 20}, {30, 50}, {10, 20, 30, 50}},
        {"up and left", {30, 50}, {10, 20}, {10, 20, 30, 50}},
        {"beyond the bottom right", {100, 120}, {200, 300}, {100, 120, 121, 137}},
        {"beyond the top left", {20, 30}, {-10, -5}, {0, 0, 20, 30}},
    };
    // The cases run in turn on one form, each drag replacing the region before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.from, c.to);
        EXPECT_EQ(Boxes(), c.region);
        EXPECT_TRUE(form.IsZoneSelected());
        EXPECT_EQ(Text(), StringOf(0, c.region));
        EXPECT_LE(Text().size(), 102);
    }
}

TEST_F(RegionSelection, StraightDragsAndClicksKeepTheRegion)
{
    const TKeyRect region{10, 20, 30, 50};
    Drag({10, 20}, {30, 50});
    // A drag of zero height or zero width leaves the earlier region as it was.
    Drag({60, 70}, {90, 70}); // exactly horizontal
    EXPECT_EQ(Boxes(), region);
    Drag({60, 70}, {60, 100}); // exactly vertical
    EXPECT_EQ(Boxes(), region);
    EXPECT_TRUE(form.IsZoneSelected());

    // A click without movement, outside or inside, drops the frame only; the
    // string is derived again from the same region.
    for (QPoint at : {QPoint(80, 100), QPoint(20, 30)}) {
        // "stale" shows that the click makes the label be derived again rather than kept.
        form.ControlStringLabel->setText("stale");
        Drag({10, 20}, {30, 50});
        Click(at);
        EXPECT_FALSE(form.IsZoneSelected());
        EXPECT_EQ(Boxes(), region);
        EXPECT_EQ(Text(), StringOf(0, region));
        EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    }
}

TEST_F(RegionSelection, DraggingInsideMovesTheRegionWithinTheView)
{
    Drag({10, 20}, {30, 50});
    // Moves are relative to the previous point. The move to (25,33) shifts the region by (5,3) to
    // {15,23,35,53}; the step to (5,40) is (-20,7), which would give Left -5, so only the vertical
    // part applies: {15,30,35,60}.
    QTest::mousePress(view, Qt::LeftButton, {}, {20, 30});
    QTest::mouseMove(view, {25, 33});
    EXPECT_EQ(Boxes(), (TKeyRect{20, 30, 30, 50})) << "Xo and Yo show the press point until the release";
    // A step that would take Left below 0 moves only vertically.
    QTest::mouseMove(view, {5, 40});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {5, 40});
    EXPECT_EQ(Boxes(), (TKeyRect{15, 30, 35, 60}));
    EXPECT_EQ(Text(), StringOf(0, {15, 30, 35, 60}));

    // Nor beyond the right and bottom edges.
    QTest::mousePress(view, Qt::LeftButton, {}, {20, 40});
    QTest::mouseMove(view, {120, 200});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {120, 200});
    EXPECT_EQ(Boxes(), (TKeyRect{15, 30, 35, 60}));
}

TEST_F(RegionSelection, CursorShowsWhereARegionCanBeMoved)
{
    Drag({10, 20}, {30, 50});
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    // Only points strictly inside allow moving: (10,30) lies on the left edge and (20,50) on the
    // bottom edge, and both show the cross.
    for (const Case& c : {Case{{20, 30}, Qt::SizeAllCursor}, Case{{10, 30}, Qt::CrossCursor},
                          Case{{20, 50}, Qt::CrossCursor}, Case{{80, 80}, Qt::CrossCursor}}) {
        Hover(c.at);
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(RegionSelection, StepButtonsChangeOneCoordinateAndClamp)
{
    struct Step {
        const char* button;
        int times;
        TKeyRect region;
    };
    // The steps run in turn from the empty region: increments stop at 121 and 137, decrements at
    // 0, and Left may reach 121 while Right is also 121.
    const Step steps[] = {
        {"XoDecButton", 1, {0, 0, 0, 0}},
        {"YoDecButton", 1, {0, 0, 0, 0}},
        {"XrIncButton", 130, {0, 0, 121, 0}},
        {"YrIncButton", 140, {0, 0, 121, 137}},
        {"XoIncButton", 125, {121, 0, 121, 137}},
        {"YoIncButton", 140, {121, 137, 121, 137}},
        {"XoDecButton", 121, {0, 137, 121, 137}},
        {"YoDecButton", 137, {0, 0, 121, 137}},
        {"XrDecButton", 200, {0, 0, 0, 137}},
        {"YrDecButton", 200, {0, 0, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        Press(s.button, s.times);
        EXPECT_EQ(Boxes(), s.region);
        EXPECT_TRUE(form.IsZoneSelected());
        EXPECT_EQ(Text(), StringOf(0, s.region));
    }
    // An empty region gives an empty string, not "N/A".
    EXPECT_EQ(Text(), QString(""));

    // The buttons do not keep Left below Right.
    Press("XrIncButton", 3);
    Press("XoIncButton", 5);
    // Right 3 then Left 5 leaves Left above Right; with Bottom 4 the height is positive but the
    // width negative, and the string stays empty.
    EXPECT_EQ(Boxes(), (TKeyRect{5, 0, 3, 0}));
    Press("YrIncButton", 4);
    EXPECT_EQ(Text(), QString(""));
}

TEST_F(RegionSelection, RefreshAndPictureChoiceClearTheRegion)
{
    Drag({10, 20}, {30, 50});
    QTest::mouseClick(form.RefreshButton, Qt::LeftButton);
    EXPECT_EQ(Text(), "N/A");
    EXPECT_EQ(Boxes(), TKeyRect{});

    Drag({10, 20}, {30, 50});
    // Two Down presses move from the first item to the third, picture index 2, so the later string
    // matches picture 2 and differs from picture 0.
    QTest::keyClick(form.ListOfObjects, Qt::Key_Down);
    QTest::keyClick(form.ListOfObjects, Qt::Key_Down);
    ASSERT_EQ(form.ListOfObjects->currentText(), "Object No3");
    EXPECT_EQ(Text(), "N/A");
    EXPECT_EQ(Boxes(), TKeyRect{});
    Drag({10, 20}, {30, 50});
    EXPECT_EQ(Text(), StringOf(2, {10, 20, 30, 50}));
    EXPECT_NE(Text(), StringOf(0, {10, 20, 30, 50}));
}

TEST_F(RegionSelection, EveryOpeningStartsAgainWithTheFirstPicture)
{
    // First visit: "Object No3" and a region.
    QTimer::singleShot(0, &form, [this] {
        QTest::keyClick(form.ListOfObjects, Qt::Key_Down);
        QTest::keyClick(form.ListOfObjects, Qt::Key_Down);
        Drag({10, 20}, {30, 50});
        form.UseControlString->setChecked(true);
        form.reject();
    });
    form.Execute();
    // The string survives closing...
    EXPECT_EQ(Text(), StringOf(2, {10, 20, 30, 50}));

    // ...and is gone at the next opening, which shows the first picture while
    // the list keeps its item; the options keep their values.
    QString atOpening;
    // Default-constructed, so the check below is against the empty region.
    TKeyRect boxesAtOpening;
    QTimer::singleShot(0, &form, [&] {
        atOpening = Text();
        boxesAtOpening = Boxes();
        Drag({10, 20}, {30, 50});
        form.reject();
    });
    form.Execute();
    EXPECT_EQ(atOpening, "N/A");
    EXPECT_EQ(boxesAtOpening, TKeyRect{});
    EXPECT_EQ(form.ListOfObjects->currentText(), "Object No3");
    EXPECT_EQ(Text(), StringOf(0, {10, 20, 30, 50}));
    EXPECT_TRUE(form.UseControlString->isChecked());
}

TEST_F(RegionSelection, BindWithDeviceFoldsTheStringFromTheNextChange)
{
    // The check below shows that the fold applies only from the next change of region, not when
    // the option is toggled.
    Drag({10, 20}, {30, 50});
    const QString plain = Text();
    form.DeviceCheck->setChecked(true);
    EXPECT_EQ(Text(), plain); // toggling does not recompute
    Drag({10, 20}, {30, 50});
    EXPECT_EQ(Text(), DSP(plain, NX_System::MachineIdText));
    EXPECT_NE(Text(), plain);
}

TEST_F(RegionSelection, DoubleClickShowsTheDigitalObjects)
{
    QString title;
    QList<QSize> pictures;
    // The timer fires once the "Digital Objects" window is open modally; its four labels must each
    // hold a picture-sized pixmap.
    QTimer::singleShot(0, &form, [&] {
        auto* objects = qobject_cast<TImageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(objects, nullptr);
        title = objects->windowTitle();
        for (QLabel* view : {objects->I1, objects->I2, objects->I3, objects->I4})
            pictures << view->pixmap().size();
        objects->reject();
    });
    QTest::mouseDClick(view, Qt::LeftButton, {}, {40, 40});
    EXPECT_EQ(title, "Digital Objects");
    EXPECT_EQ(pictures, QList<QSize>(4, QSize(kKeyPictureWidth, kKeyPictureHeight)));
}

// A double click while a region exists: its press writes the point to Xo and
// Yo, and its release goes to the "Digital Objects" window that has opened.
// Once that window is closed, the four boxes name the region again.
TEST_F(RegionSelection, BoxesShowTheRegionAfterTheDigitalObjects)
{
    const TKeyRect region{10, 20, 30, 50};
    Drag({10, 20}, {30, 50});
    // Closes the "Digital Objects" window the double click opens, so the next step can read the
    // boxes.
    QTimer::singleShot(0, &form, [] {
        if (auto* objects = qobject_cast<TImageForm*>(QApplication::activeModalWidget()))
            objects->reject();
    });
    const QPoint at(80, 90);
    const QPoint global = view->mapToGlobal(at);
    // A click without movement first drops the frame; the raw press and double-click events that
    // follow go to the view itself.
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &twice);
    EXPECT_EQ(Boxes(), region);
    EXPECT_EQ(Text(), StringOf(0, region));
}

} // namespace
