#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace mirel::server {

// Lets picture decodes run a few at a time against a shared allowance of pixels, so that many
// uploads arriving together cost what a few of them do, not all of them at once. A decode asks
// for what it may cost at most; it waits its turn while others hold the allowance. Only a few
// may wait: beyond them, and after the longest wait, the answer is "busy" at once, so waiting
// uploads never take the workers that other requests need.
//
// Clients share it fairly: the next to run is a waiter of the client with the fewest decodes
// running (the oldest among equals), and when every waiting place is taken, a client with less
// at stake takes the place of the newest waiter of the client with the most, which is told
// "busy". One client flooding the server therefore never keeps another's upload out.
class DecodeAllowance {
public:
    struct Limits {
        std::int64_t pixels = 64'000'000; // about 256 MB of decoded frames at once
        int running = 4;
        int waiting = 8;
        double waitSeconds = 10;
    };
    explicit DecodeAllowance(Limits limits);
    DecodeAllowance() : DecodeAllowance(Limits{}) {}

    // Holds a share of the allowance until it goes out of scope; false when refused (busy).
    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept;
        Share& operator=(Share&&) = delete;
        ~Share();
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        friend class DecodeAllowance;
        Share(DecodeAllowance* owner, std::int64_t pixels, std::int64_t client) : m_owner(owner), m_pixels(pixels), m_client(client) {}
        DecodeAllowance* m_owner = nullptr;
        std::int64_t m_pixels = 0;
        std::int64_t m_client = 0;
    };
    // A request larger than the whole allowance waits for all of it. `client` names who asks
    // (a user), for the fair share.
    Share take(std::int64_t pixels, std::int64_t client = 0);

    // The most ever held at once, for checks.
    std::int64_t peakPixels() const;
    int peakRunning() const;
    int running() const;
    int waiting() const;

    // What decoding `bytes` may cost at most in pixels (every frame and the decoder's working
    // canvases), from the size its header declares and, for a GIF, the size of each frame it
    // holds (a frame larger than the screen counts by its own area); capped by `maxTotalPixels`,
    // the decoder's own limit. Zero when it declares no size.
    static std::int64_t worstCost(std::string_view bytes, std::int64_t maxTotalPixels);

private:
    struct Waiter {
        std::uint64_t ticket = 0;
        std::int64_t client = 0;
    };
    void give(std::int64_t pixels, std::int64_t client);
    // The waiter whose turn comes next; the lock is held.
    std::uint64_t nextInLine() const;
    int stake(std::int64_t client) const;

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Waiter> m_queue;
    std::set<std::uint64_t> m_displaced; // waiters whose place another client took
    std::map<std::int64_t, int> m_runningOf, m_waitingOf;
    std::uint64_t m_nextTicket = 0;
    std::int64_t m_held = 0;
    int m_running = 0;
    std::int64_t m_peakPixels = 0;
    int m_peakRunning = 0;
};

} // namespace mirel::server
