// Moving a window that has no caption bar by dragging its surface.
//
// A press of any mouse button on a bound part shows the four-way move cursor;
// a left press then hands the move to the window system, which moves the
// window with the pointer until the button is released. Where the window
// system cannot do that (for example the offscreen platform), the window
// follows the pointer itself until the release. Other buttons only flash the
// cursor.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <initializer_list>

class QWidget;
class QWindow;

namespace qvr {

class FramelessDrag : public QObject {
    Q_OBJECT
public:
    // Makes the window itself and each of the given parts a drag handle. The
    // returned object belongs to the window.
    static FramelessDrag* Bind(QWidget* window, std::initializer_list<QWidget*> parts = {});
    // Makes one more part a drag handle.
    void AddHandle(QWidget* part);

    // Hands a move to the window system; true when the window system took it.
    using MoveStarter = std::function<bool(QWindow*)>;
    // Tests: replaces the call to QWindow::startSystemMove; an empty function
    // restores it.
    static void SetMoveStarter(MoveStarter starter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FramelessDrag(QWidget* window);
    void Release();

    QPointer<QWidget> m_window;
    bool m_following = false;  // moving the window ourselves
    QPoint m_grabOffset;       // pointer position relative to the window's corner
};

} // namespace qvr
