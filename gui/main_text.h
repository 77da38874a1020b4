// The main window's texts have one translation context, "TMainMenuForm",
// whichever class holds the code that shows them: MainText::tr("...").
#pragma once

#include <QCoreApplication>

namespace qvr {

struct MainText {
    Q_DECLARE_TR_FUNCTIONS(TMainMenuForm)
};

} // namespace qvr
