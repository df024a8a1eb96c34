#include "Desktop/DesktopEntry.h"
#include "Kit/Core/Memory.h"
#include "Kit/Net/HttpClient.h"
#include "Main/AppShell/DUAppDelegate.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Both must be set up before any thread starts.
    kit::giveBackLargeBuffers();
    kit::HttpClient::globalInit();
    // A write past a file size limit (a shell's ulimit -f, a service's limit) would end the app
    // with SIGXFSZ: a turned camera photo's key sets hundreds of megabytes aside. Ignored, the
    // write fails with EFBIG and only that work fails, said as any full disk is.
    std::signal(SIGXFSZ, SIG_IGN);
    return kit::applicationMain(argc, argv, [] { return std::make_shared<mirel::DUAppDelegate>(); },
        mirel::desktop::desktopEntry());
}
