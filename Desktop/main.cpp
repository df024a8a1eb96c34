#include "Desktop/DesktopEntry.h"
#include "Desktop/StartingDelegate.h"
#include "Kit/Net/HttpClient.h"

int main(int argc, char** argv)
{
    // libcurl must be set up before any thread starts.
    kit::HttpClient::globalInit();
    return kit::applicationMain(argc, argv, [] { return std::make_shared<mirel::desktop::StartingDelegate>(); },
        mirel::desktop::desktopEntry());
}
