// Runs what is already queued, so that a test can check what a window did in
// reaction to an input, including what it queued for later.
#pragma once

#include <QCoreApplication>

inline void RunPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
