#include "Support/TestEnvironment.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Testing/Driver.h"

#include <random>
#include <unistd.h>

namespace kit::test {

TemporaryHome::TemporaryHome()
{
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() / ("mirel-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    Paths::setHome(m_path);
    RunLoop::main().bindToCurrentThread();
    RunLoop::main().resetForTesting();
    NotificationCenter::defaultCenter().resetForTesting();
    UserDefaults::standard().reload();
    kit::driver::resetInterfaceForTesting();
}

TemporaryHome::~TemporaryHome()
{
    RunLoop::main().resetForTesting();
    kit::driver::resetInterfaceForTesting();
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace kit::test
