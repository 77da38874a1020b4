/*
 * Moves a caption-less window by filtering mouse events on the window and on its handle parts. A
 * left press asks the window system to move the window; when that is refused, the filter moves the
 * window itself on each mouse move until the release. One starter function, held in a
 * function-local static, can replace QWindow::startSystemMove for every instance. m_following and
 * m_grabOffset carry the state from the press to the moves and the release that follow it.
 */
#include "gui/online/frameless_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace qvr {

namespace {

FramelessDrag::MoveStarter& Starter()
{
    // One starter shared by every FramelessDrag; it is empty until set, so StartMove uses the
    // window system.
    static FramelessDrag::MoveStarter starter;
    return starter;
}

bool StartMove(QWindow* window)
{
    if (Starter())
        return Starter()(window);
    // A null native handle counts as refused, which makes the caller follow the pointer itself.
    return window && window->startSystemMove();
}

} // namespace

FramelessDrag::FramelessDrag(QWidget* window)
    : QObject(window), m_window(window)
{
}

FramelessDrag* FramelessDrag::Bind(QWidget* window, std::initializer_list<QWidget*> parts)
{
    auto* drag = new FramelessDrag(window);
    // The window is filtered as well as the parts, so its own surface and its Hide event reach
    // eventFilter.
    window->installEventFilter(drag);
    for (QWidget* part : parts)
        drag->AddHandle(part);
    return drag;
}

void FramelessDrag::AddHandle(QWidget* part)
{
    if (part)
        part->installEventFilter(this);
}

void FramelessDrag::SetMoveStarter(MoveStarter starter)
{
    Starter() = std::move(starter);
}

void FramelessDrag::Release()
{
    if (m_following) {
        m_following = false;
        QApplication::restoreOverrideCursor();
    }
}

bool FramelessDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A new press ends any follow still running and pops its cursor, so override cursors do
        // not pile up.
        Release();
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
        if (mouse->button() == Qt::LeftButton) {
            QWindow* handle = m_window->window()->windowHandle();
            if (!StartMove(handle)) {
                // No move from the window system: follow the pointer until the
                // button is released, with the move cursor showing meanwhile.
                m_following = true;
                // Example: a pointer at (500,300) on a window at (400,250) gives (100,50), and
                // each move puts the window at the pointer minus (100,50).
                m_grabOffset = mouse->globalPosition().toPoint() - m_window->window()->pos();
                return true;
            }
        }
        // Reached for other buttons and when the window system took the move, so the cursor shows
        // only during the press.
        QApplication::restoreOverrideCursor();
        return true;
    }
    case QEvent::MouseMove:
        if (m_following) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                m_window->window()->move(mouse->globalPosition().toPoint() - m_grabOffset);
                return true;
            }
            // The left button is no longer down, for example after a release that no filtered
            // widget saw, so following stops.
            Release();
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_following) {
            Release();
            return true;
        }
        return false;
    case QEvent::Hide:
        // Hiding the window in mid-drag drops the follow state and the override cursor.
        if (watched == m_window)
            Release();
        return false;
    default:
        return false;
    }
}

} // namespace qvr
