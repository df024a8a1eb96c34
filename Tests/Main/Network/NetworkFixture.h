#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/HttpClient.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/LoginModel.h"
#include "Server/SampleServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace mirel::test {

// A fresh home, the sample server on a free port, and the app configured to use it.
class NetworkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.recordRequests(); // the tests check what the app sent
        ASSERT_GT(server.start(0), 0);
        AppConfig config;
        ASSERT_TRUE(config.setApiUrl(server.apiBase()));
        config.appVersion = "2.3.1";
        config.platformVersion = "9.3";
        config.requestTimeoutSeconds = 5;
        AppConfig::shared() = config;
        LoginModel::shareLoginModel().resetForTesting();
    }

    void TearDown() override
    {
        kit::Clock::useReal();
        AppConfig::shared() = AppConfig();
        LoginModel::shareLoginModel().resetForTesting();
    }

    // What one request's callbacks delivered.
    struct Outcome {
        int replies = 0;
        int failures = 0;
        std::optional<kit::Json> reply;
        NetError error;
        int calls() const { return replies + failures; }
    };

    ReplyBlock replyInto(Outcome& outcome)
    {
        return [&outcome](const std::optional<kit::Json>& reply) {
            ++outcome.replies;
            outcome.reply = reply;
        };
    }

    FailedBlock failureInto(Outcome& outcome)
    {
        return [&outcome](const NetError& error) {
            ++outcome.failures;
            outcome.error = error;
        };
    }

    // Runs the loop until the request has called back, then a little longer so that a second
    // callback or a late usage event would show.
    void finish(const Outcome& outcome, double seconds = 10)
    {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome.calls() > 0; }, seconds));
        settle();
        EXPECT_EQ(outcome.calls(), 1);
    }

    // Runs the loop until it is quiet: no exchange in flight (a request, a usage event), nothing
    // queued, and no timer due within `seconds` of the start (on the real clock; a manual one
    // moves only when a test moves it). Waiting for the exchanges rather
    // than a fixed time shows a second callback or a late event at least as surely, and sooner.
    void settle(double seconds = 0.3)
    {
        using clock = std::chrono::steady_clock;
        auto start = clock::now();
        int quietChecks = 0;
        kit::RunLoop::main().runUntil([&] {
            double elapsed = std::chrono::duration<double>(clock::now() - start).count();
            bool quiet = kit::HttpClient::shared().activeCount() == 0 && !kit::RunLoop::main().runPending()
                && (kit::Clock::isManual() || kit::RunLoop::main().secondsUntilNextTimer() > seconds - elapsed);
            // Twice in a row, a loop turn apart: a finished exchange posts its completion just after
            // it stops counting as active.
            quietChecks = quiet ? quietChecks + 1 : 0;
            return quietChecks >= 2 && elapsed >= 0.02;
        }, std::max(seconds, 10.0));
    }

    // Usage events the collector has received, oldest first, each as {action, message}.
    std::vector<std::pair<std::string, std::string>> events()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto& e : server.community().events())
            out.emplace_back(e.value("action", ""), e.value("message", ""));
        return out;
    }

    bool waitForEvents(std::size_t count)
    {
        return kit::RunLoop::main().runUntil([&] { return server.community().events().size() >= count; }, 10);
    }

    std::vector<server::RecordedRequest> apiRequests()
    {
        std::vector<server::RecordedRequest> out;
        for (auto& r : server.requests()) {
            if (!r.path.starts_with("/log/"))
                out.push_back(r);
        }
        return out;
    }

    kit::test::TemporaryHome home;
    server::SampleServer server;
};

} // namespace mirel::test
