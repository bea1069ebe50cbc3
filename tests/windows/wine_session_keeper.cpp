// Keeps the Wine session of the checks up while they run: with one program
// alive, each check starts in well under a second instead of several (Wine
// otherwise ends and restarts its system processes between programs). Ends by
// itself after ten minutes, or when `wine-check stop` ends the session.
#include <windows.h>

int main() {
    Sleep(10 * 60 * 1000);
    return 0;
}
