#pragma once

#include "Kit/Graphics/DecodeOptions.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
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
// A waiting upload keeps its place until its turn comes (or the longest wait passes): nothing
// that arrives later takes it. Turns go by address (users are free to make, addresses are not),
// then by user within an address: the next to run is a waiter of the address served longest ago
// (one never served first), within it of its user served longest ago, each user's own in the
// order they came. What arrives when every waiting place is taken, or when its address holds its
// share of them, is refused at once (unless its turn has come and it fits). One address flooding
// the server therefore leaves places open to the others and waits its turn behind them.
class DecodeAllowance {
public:
    struct Limits {
        std::int64_t pixels = 64'000'000; // about 256 MB of decoded frames at once
        int running = 4;
        // An address's share holds three app users' posts at once (each has 3 uploads in
        // flight, and a phone photo's decode takes over half the pixels, so 8 of 9 wait): on
        // loopback every user is one address. The rest of the places stay open to others.
        int waiting = 12;
        int waitingPerAddress = 8; // at least 1
        double waitSeconds = 10;
    };
    explicit DecodeAllowance(Limits limits);
    DecodeAllowance() : DecodeAllowance(Limits{}) {}

    // Who asks: the client's address and, when signed in, its user (0 when none).
    struct Asker {
        std::string address;
        std::int64_t user = 0;
    };

    // A place asked for; 0 is a refusal.
    using Place = std::uint64_t;
    enum class PlaceState { Gone, Waiting, Running };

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
        Share(DecodeAllowance* owner, Place place) : m_owner(owner), m_place(place) {}
        DecodeAllowance* m_owner = nullptr;
        Place m_place = 0;
    };
    // Waits for its turn, at most the longest wait. A request larger than the whole allowance
    // waits for all of it. `asker` names who asks, for the turns.
    Share take(std::int64_t pixels, const Asker& asker);
    Share take(std::int64_t pixels) { return take(pixels, Asker{}); }

    // The same turns a step at a time, without waiting (take() is made of them): ask() answers a
    // place that runs at once, one that waits, or 0 (busy). A waiting place starts running only
    // within an ask() or an end(), when its turn comes and it fits. end() gives a running place
    // back, or gives a waiting one up.
    Place ask(std::int64_t pixels, const Asker& asker);
    PlaceState stateOf(Place place) const;
    void end(Place place);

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
    // The same for a decode with `options`: with a maxPixelSize, a JPEG the decoder reads row by
    // row (jpegReadsReduced) costs the reduced size it is read at; any other counts whole (a
    // progressive one keeps the whole picture's coefficients).
    static std::int64_t worstCost(std::string_view bytes, const kit::DecodeOptions& options, bool oneFrameAtATime);

private:
    using UserKey = std::pair<std::string, std::int64_t>;
    struct Entry {
        std::int64_t pixels = 0;
        Asker asker;
        bool running = false;
    };
    // What a client has running and waiting, and when it was last served (0: not lately).
    struct Standing {
        int running = 0;
        int waiting = 0;
        std::uint64_t served = 0;
        int stake() const { return running + waiting; }
    };
    // The same as the public ones, with the lock held.
    Place askLocked(std::int64_t pixels, const Asker& asker);
    void endLocked(Place place);
    // Starts the waiters whose turn it is while they fit.
    void runWhileTheyFit();
    // The waiting place whose turn comes next, or end().
    std::map<Place, Entry>::iterator nextInLine();
    // Changes the counts of the asker's address and user by the given amounts; a client with
    // nothing running or waiting is forgotten once many are known (the record stays bounded).
    void count(const Asker& asker, int running, int waiting);
    std::uint64_t servedAt(const Asker& asker, bool byUser) const;

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<Place, Entry> m_places; // running and waiting, in the order they came
    std::map<std::string, Standing> m_addresses;
    std::map<UserKey, Standing> m_users;
    std::uint64_t m_turns = 0; // turns given so far: the clock of `served`
    Place m_lastPlace = 0;
    std::int64_t m_held = 0;
    int m_running = 0;
    int m_waiting = 0;
    std::int64_t m_peakPixels = 0;
    int m_peakRunning = 0;
};

// Whether a JPEG's frame header is a sequential one (baseline or extended), which the decoder can
// read at 1/2, 1/4 or 1/8 of its size holding only that size; false for anything else (progressive,
// lossless, arithmetic, or no frame header found), which is read whole.
bool jpegReadsReduced(std::string_view bytes);

// The side lengths a JPEG of `width` x `height` is read at with DecodeOptions::maxPixelSize
// `maxPixelSize`, as the decoder picks them: the smallest of 1/8, 1/4 and 1/2 whose longer side
// stays at least maxPixelSize, else the whole.
std::pair<std::int64_t, std::int64_t> jpegReducedSize(std::int64_t width, std::int64_t height, int maxPixelSize);

} // namespace mirel::server
