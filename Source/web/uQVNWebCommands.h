#pragma once
// The add-in's contacts with the outside world: the update check and the
// mailing-list sign-up page.
#include <QString>

class TQVNWebCommands {
public:
    virtual ~TQVNWebCommands();
    // Starts the updater. Quiet (at start-up): records today as "LastCheck"
    // and swallows every error; otherwise errors go to the exception handler.
    virtual void CheckUpdates(bool Quiet);
    // Opens the sign-up page in the user's browser.
    static void JoinMailingList();
};
