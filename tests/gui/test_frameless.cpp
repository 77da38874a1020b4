// The frameless windows: dragging by their surface, and the about and
// information windows' texts.
#include "tests/gui/online_test_support.h"
#include "gui/online/about_window.h"
#include "gui/online/frameless_drag.h"
#include "gui/online/info_window.h"
#include "gui/online/splash_window.h"
#include "gui/online/update_window.h"
#include "core/job_state.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qvr;

using namespace OnlineTest;

namespace {

// Records the moves handed to the window system, and the cursor at that moment.
struct MoveRecorder {
    // Installs a move-starter hook that records which window each move was for and the override
    // cursor's shape at that moment, falling back to Arrow when no override is set. It returns
    // true, reporting the move as started.
    MoveRecorder()
    {
        FramelessDrag::SetMoveStarter([this](QWindow* window) {
            windows.append(window);
            const QCursor* cursor = QApplication::overrideCursor();
            cursors.append(cursor ? cursor->shape() : Qt::ArrowCursor);
            return true;
        });
    }
    // Resets the hook to an empty function, so later tests in this process, such as the one that
    // drives the move itself, do not reach this recorder.
    ~MoveRecorder() { FramelessDrag::SetMoveStarter({}); }
    QList<QWindow*> windows;
    QList<Qt::CursorShape> cursors;
};

// The update window checks for a new version when shown: give it a port where
// nobody answers, on this machine.
struct NoWebServer {
    // Both overrides hold only while this object lives. The port comes from UnusedPort, so the
    // update window's version check finds nothing listening on this machine and never reaches an
    // outside server.
    ScopedEnv host{"QVR_WEB_HOST", "127.0.0.1"};
    ScopedEnv port{"QVR_WEB_PORT", QByteArray::number(UnusedPort())};
};

// Only "about", "information" and "splash" are matched by name; "update", and any other kind,
// gives the update window.
std::unique_ptr<QWidget> MakeWindow(const QString& kind)
{
    if (kind == "about")
        return std::make_unique<TAboutUsForm>();
    if (kind == "information")
        return std::make_unique<TInformationForm>();
    if (kind == "splash")
        return std::make_unique<TSplashForm>();
    return std::make_unique<TUpgradeForm>();
}

struct DragCase {
    const char* window;
    // The test reads an empty string as the whole window, via the *c.part check, rather than
    // looking up a child.
    const char* part;  // object name; empty: the window itself
    bool handle;       // a left press there moves the window
};

// Lets a failing parameter print as, for example, "about/CloseButton" instead of raw bytes.
void PrintTo(const DragCase& c, std::ostream* out)
{
    *out << c.window << "/" << c.part;
}

class Dragging : public ::testing::TestWithParam<DragCase> {};

TEST_P(Dragging, OnlyALeftPressOnTheSurfaceMovesTheWindow)
{
    const DragCase& c = GetParam();
    NoWebServer noServer;
    auto window = MakeWindow(QString::fromLatin1(c.window));
    window->show();
    ASSERT_TRUE(window->windowHandle());
    QWidget* part = *c.part ? window->findChild<QWidget*>(QString::fromLatin1(c.part)) : window.get();
    ASSERT_TRUE(part) << c.part;
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);

    MoveRecorder moves;
    // The press lands at most 5 px in from the corner, halved for small parts: a 6x4 part gets
    // (3,2), so the press stays inside it.
    const QPoint inside(qMin(5, part->width() / 2), qMin(5, part->height() / 2));
    // Non-left buttons go first; any recorded move here means they started a drag.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(part, button, {}, inside);
        QTest::mouseRelease(part, button, {}, inside);
    }
    EXPECT_TRUE(moves.windows.isEmpty()) << "right or middle button started a move";

    QTest::mousePress(part, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(part, Qt::LeftButton, {}, inside);
    // A handle starts exactly one move, on the top-level window's handle and not the child's. The
    // SizeAllCursor override must already be active at that moment.
    if (c.handle) {
        ASSERT_EQ(moves.windows.size(), 1);
        EXPECT_EQ(moves.windows.first(), window->windowHandle());
        EXPECT_EQ(moves.cursors.first(), Qt::SizeAllCursor);
    } else {
        EXPECT_TRUE(moves.windows.isEmpty());
    }
    // Checked for handles and non-handles alike: the move cursor must be gone once the button is
    // released.
    EXPECT_FALSE(QApplication::overrideCursor()) << "the move cursor stays after the press";
}

// Buttons, and the about window's small image, must keep their own clicks, so a left press on them
// moves nothing.
const DragCase kDragCases[] = {
    {"about", "", true},
    {"about", "MainPanel", true},
    {"about", "BottomPanel", true},
    {"about", "BannerImage", true},
    {"about", "LogoImage", true},
    {"about", "TaglineLabel", true},
    {"about", "UserIDLabel", true},
    {"about", "MakerLabel_2", true},
    {"about", "SmallImage", false},
    {"about", "CloseButton", false},
    {"information", "", true},
    {"information", "LeftImage", true},
    {"information", "TopImage", true},
    {"information", "ResultLabel", true},
    {"information", "CloseButton", false},
    {"update", "", true},
    {"update", "TTP", true},
    {"update", "TLP", true},
    {"update", "VersionLabel", true},
    {"update", "UserIDLabel", true},
    {"update", "InformationLabel_1", true},
    {"update", "InformationLabel_2", true},
    {"update", "CancelPanel", true},
    {"update", "CancelPanelButton", false},
    {"splash", "", true},
    {"splash", "BannerImage", true},
    {"splash", "LogoImage", true},
};

// Names each case as window plus part, or "Window" for an empty part: "about_Window",
// "update_TTP".
INSTANTIATE_TEST_SUITE_P(Windows, Dragging, ::testing::ValuesIn(kDragCases), [](const auto& info) {
    return std::string(info.param.window) + "_" + (*info.param.part ? info.param.part : "Window");
});

// Where the window system does not move windows (as on the offscreen
// platform), the window follows the pointer itself while the button is held.
TEST(Dragging, WindowFollowsThePointerWhenTheWindowSystemCannotMoveIt)
{
    // With no MoveRecorder the default move starter runs, and this test expects the window to
    // follow the pointer itself.
    TAboutUsForm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* banner = window.findChild<QWidget*>("BannerImage");
    const QPoint start = window.pos();

    QTest::mousePress(banner, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
    QTest::mouseMove(banner, QPoint(40, 30));
    QTest::mouseRelease(banner, Qt::LeftButton, {}, QPoint(40, 30));

    // The press at (10,10) and the release at (40,30) give an offset of (30,20), added to the
    // starting position.
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    EXPECT_FALSE(QApplication::overrideCursor());
}

// The splash window carries the about window's tagline.
TEST(SplashWindow, SharesTheAboutWindowsTagline)
{
    TAboutUsForm about;
    TSplashForm splash;
    const auto* aboutTagline = about.findChild<QLabel*>("TaglineLabel");
    const auto* splashTagline = splash.findChild<QLabel*>("TaglineLabel");
    ASSERT_TRUE(aboutTagline && splashTagline);
    // A non-empty text keeps the equality below from passing on two empty labels.
    EXPECT_FALSE(aboutTagline->text().isEmpty());
    EXPECT_EQ(splashTagline->text(), aboutTagline->text());
}

TEST(AboutWindow, ShowsTheLastUserId)
{
    TAboutUsForm about;
    auto* label = about.findChild<QLabel*>("UserIDLabel");
    // Before the first Execute the label has no trailing space; Execute rewrites it from
    // NX_System::MachineIdText each time.
    EXPECT_EQ(label->text(), QStringLiteral("User ID:"));
    // An empty id checks that the label then reads "User ID: " with only the prefix.
    for (const QString& id : {QStringLiteral("0A0B0C0D - 00000001 - 00000002"), QString()}) {
        NX_System::MachineIdText = id;
        bool result = true;
        RunModal(&about, [&] { result = about.Execute(); }, [&] {
            EXPECT_EQ(label->text(), QStringLiteral("User ID: ") + id);
            QTest::mouseClick(about.findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
        });
        // Closing with the Close button makes Execute return false.
        EXPECT_FALSE(result);
    }
}

TEST(InformationWindow, ShowsTheCallersTextAlsoToScreenReaders)
{
    TInformationForm info;
    auto* label = info.findChild<QLabel*>("ResultLabel");
    for (const QString& text : {QStringLiteral("Selected files are protected."),
                                QStringLiteral("The selected file was encripted.")}) {
        // The label's text is changed only when it differs. While the window is open, its
        // accessible description must match the caller's text.
        if (text != label->text())
            label->setText(text);
        bool result = true;
        RunModal(&info, [&] { result = info.Execute(); }, [&] {
            EXPECT_EQ(label->text(), text);
            EXPECT_EQ(label->accessibleDescription(), text);
            QTest::mouseClick(info.findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
        });
        EXPECT_FALSE(result);
    }
}

} // namespace
