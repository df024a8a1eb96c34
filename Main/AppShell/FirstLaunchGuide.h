#pragma once

#include "Main/Widgets/LaunchLoadView.h"

#include <memory>

namespace kit {
class ViewController;
class Window;
} // namespace kit

namespace mirel {

// The newcomer's guide in a window of its own above the tabs. It shows from launch; each time the
// square is about to show it shows again unless the user has entered ("isFirstLaunch"), so coming
// back from the agreement finds it where it was. Once the user enters, the window and the guide's
// full-screen pictures are let go. The agreement link opens the agreement on the stack of `host`
// (the square's screen).
class FirstLaunchGuide : public LaunchLoadViewDelegate, public std::enable_shared_from_this<FirstLaunchGuide> {
public:
    static std::shared_ptr<FirstLaunchGuide> create(std::weak_ptr<kit::ViewController> host);
    explicit FirstLaunchGuide(std::weak_ptr<kit::ViewController> host);
    ~FirstLaunchGuide() override;

    // Before the square shows.
    void hostWillAppear();

    void showRegisterProtocolPage() override;
    void launchLoadViewDidFinish(LaunchLoadView& guide) override;

    // Both empty once the user has entered.
    const std::shared_ptr<kit::Window>& window() const { return m_window; }
    const std::shared_ptr<LaunchLoadView>& guide() const { return m_guide; }

private:
    void build();

    std::weak_ptr<kit::ViewController> m_host;
    std::shared_ptr<kit::Window> m_window;
    std::shared_ptr<LaunchLoadView> m_guide;
};

} // namespace mirel
