#pragma once

#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Server/Community.h"
#include "Server/CommunityData.h"

#include <string>
#include <vector>

namespace bench {

// A bench home with the sample server running and the app's requests pointed at it, and the
// addresses of the server's own pictures, for lists that fetch and decode real pictures.
struct PictureServerHome : ServerHome {
    explicit PictureServerHome(const std::string& name)
        : ServerHome(name)
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        for (const auto& [id, picture] : server.community().board().pictures)
            pictures.push_back(picture.url);
    }
    std::vector<std::string> pictures;
};

// A bench home whose app is signed in to the sample server (a session ticket for `device`),
// with its requests and its pictures pointed at the server, on the manual clock until done.
struct SignedInServerHome : ServerHome {
    SignedInServerHome(const std::string& name, const std::string& device)
        : ServerHome(name)
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        config.pictureBase = server.pictureBase();
        mirel::AppConfig::shared() = config;
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, server.community().signIn(device));
        kit::Clock::useManual();
    }
    ~SignedInServerHome() { kit::Clock::useReal(); }
    SignedInServerHome(const SignedInServerHome&) = delete;
    SignedInServerHome& operator=(const SignedInServerHome&) = delete;
};

} // namespace bench
