#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace mirel::server {

// Lets picture decodes run a few at a time against a shared allowance of pixels, so that many
// uploads arriving together cost what a few of them do, not all of them at once. A decode asks
// for what it may cost at most; it waits its turn while others hold the allowance. Only a few
// may wait: beyond them, and after the longest wait, the answer is "busy" at once, so waiting
// uploads never take the workers that other requests need.
//
// Clients share it fairly, first by address (users are free to make, addresses are not), then by
// user within an address. Waiting clients are served in turn: the next to run is a waiter of the
// address served longest ago (one never served, or not for long, first), and within it of the user
// served longest ago, each user's own in the order they came. When every waiting place is taken,
// an address with less at stake (running and waiting) takes the place of the newest waiter of the
// address with the most, and within one address a user with less at stake that of its user with
// the most; that waiter is told "busy". One address flooding the server, with however many users,
// therefore never keeps another address's upload out, and waits its turn behind it.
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

    // Who asks: the client's address and, when signed in, its user (0 when none).
    struct Asker {
        std::string address;
        std::int64_t user = 0;
    };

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
        Share(DecodeAllowance* owner, std::int64_t pixels, Asker asker) : m_owner(owner), m_pixels(pixels), m_asker(std::move(asker)) {}
        DecodeAllowance* m_owner = nullptr;
        std::int64_t m_pixels = 0;
        Asker m_asker;
    };
    // A request larger than the whole allowance waits for all of it. `asker` names who asks, for
    // the fair share.
    Share take(std::int64_t pixels, const Asker& asker);
    Share take(std::int64_t pixels) { return take(pixels, Asker{}); }

    // The most ever held at once, for checks.
    std::int64_t peakPixels() const;
    int peakRunning() const;
    // Starts the peaks again from what is held now, so a check sees only what follows.
    void resetPeaksForTesting();
    int running() const;
    int waiting() const;

    // What decoding `bytes` may cost at most in pixels (every frame and the decoder's working
    // canvases), from the size its header declares and, for a GIF, the size of each frame it
    // holds (a frame larger than the screen counts by its own area); capped by `maxTotalPixels`,
    // the decoder's own limit. Zero when it declares no size. With `oneFrameAtATime`, what
    // reading it on one reused canvas holds at once, which is what reading its first frame
    // costs (an animation's still copy, or an upload checked frame by frame); only the first
    // frame's header is walked then.
    static std::int64_t worstCost(std::string_view bytes, std::int64_t maxTotalPixels, bool oneFrameAtATime = false);

private:
    using UserKey = std::pair<std::string, std::int64_t>;
    struct Waiter {
        std::uint64_t ticket = 0;
        Asker asker;
    };
    // What a client has running and waiting, and when it was last served (0: not lately).
    struct Standing {
        int running = 0;
        int waiting = 0;
        std::uint64_t served = 0;
        int stake() const { return running + waiting; }
    };
    void give(std::int64_t pixels, const Asker& asker);
    // The waiter whose turn comes next; the lock is held.
    std::uint64_t nextInLine() const;
    // The waiter that gives its place up to `asker` when every place is taken, or end().
    std::deque<Waiter>::iterator displaceableFor(const Asker& asker);
    // Changes the counts of the asker's address and user by the given amounts; a client with
    // nothing running or waiting is forgotten once many are known (the record stays bounded).
    void count(const Asker& asker, int running, int waiting);
    std::uint64_t servedAt(const Asker& asker, bool byUser) const;

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Waiter> m_queue;
    std::set<std::uint64_t> m_displaced; // waiters whose place another client took
    std::map<std::string, Standing> m_addresses;
    std::map<UserKey, Standing> m_users;
    std::uint64_t m_turns = 0; // turns given so far: the clock of `served`
    std::uint64_t m_nextTicket = 0;
    std::int64_t m_held = 0;
    int m_running = 0;
    std::int64_t m_peakPixels = 0;
    int m_peakRunning = 0;
};

} // namespace mirel::server
