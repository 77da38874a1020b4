// Test entry for widget tests: the application object of the program, on the
// offscreen platform, with its look applied.
#include "gui/application.h"

#include <gtest/gtest.h>

using namespace qvr;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TQvrApplication app(argc, argv);
    TQvrApplication::setQuitOnLastWindowClosed(false);
    TQvrApplication::ApplyStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
