#pragma once

#include "Bench/BenchSupport.h"
#include "Main/Foundation/AppConfig.h"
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

} // namespace bench
