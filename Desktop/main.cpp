#include "Desktop/DesktopEntry.h"
#include "Kit/Core/Memory.h"
#include "Kit/Net/HttpClient.h"
#include "Main/AppShell/DUAppDelegate.h"

int main(int argc, char** argv)
{
    // Both must be set up before any thread starts.
    kit::giveBackLargeBuffers();
    kit::HttpClient::globalInit();
    return kit::applicationMain(argc, argv, [] { return std::make_shared<mirel::DUAppDelegate>(); },
        mirel::desktop::desktopEntry());
}
