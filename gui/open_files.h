// Files handed to the window by a start of QVR (its command line, or a later
// start): the browser shows them and the lock or unlock they ask for is
// prepared. Nothing starts before the user presses Start.
#pragma once

#include "gui/start_request.h"

#include <QString>

namespace qvr {

class TMainMenuForm;

namespace OpenFiles {

// Brings the window to the front and shows the request's files:
// - one file: the browser in its folder with the file selected; a sealed
//   file, or --unlock, has its unlock prepared (the password field takes the
//   keyboard), --lock a lock;
// - several files: they join the file-list panel; --lock or --unlock switch
//   packet mode on and prepare the batch;
// - a folder: the browser shows it.
// Files that do not exist are named in a warning box.
void Open(TMainMenuForm* form, const TStartRequest& request);

} // namespace OpenFiles

} // namespace qvr
