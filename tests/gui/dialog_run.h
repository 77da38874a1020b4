// Runs a window of QVR's own modally inside a test.
#pragma once

#include "gui/dialog.h"

#include <QTimer>

// Opens the window modally, lets `inside` act while it is shown and closes
// it with Cancel unless `inside` closed it.
template <class F>
bool ExecuteWith(qvr::TQvrDialog& dialog, F inside)
{
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
        inside();
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.Execute();
}
