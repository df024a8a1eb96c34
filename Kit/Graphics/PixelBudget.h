#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace kit {

// One budget for the decoded pixels the app makes, shared by every view, decode and picture
// key: a limit per slot (a cell's, a decode's) is not a bound, since a page multiplies what one
// cell may cost and the worker pool what one decode may cost. Every large buffer of pixels
// (a GIF reader's canvas, a decode's bitmap, a key's band, a progressive JPEG's coefficients) is
// charged here before it is made, and given back when it goes.
//
// Two kinds of charge:
// - Work that ends by itself (a decode) asks with acquire(), which waits on a worker until the
//   bytes fit. Such work never waits for anything else while it holds its charge, so the
//   waiters always move on. A charge larger than the budget's room runs alone: it waits until no
//   other work holds a charge, then goes over (one oversized picture at a time, never refused).
//   The main thread never waits for the pixel budget, whatever decodes there (a tile, a key, a
//   still): its charge is made at once, over the budget if it must be, and the workers wait for
//   it to go as for any other work. Every charge of work that may wait goes through acquire(),
//   so no decode path has a rule of its own.
// - What a view keeps for as long as it shows something (a playing animation's reader) asks
//   with tryHold(), which never waits and may take at most half the budget all together: the
//   other half stays for the work above, so a page of playing cells cannot starve the decodes
//   that show the next page. A view refused shows less (its first frame) and may ask again when
//   whenRoom() calls it back.
//
// Thread-safe.
class PixelBudget {
public:
    // 160 MiB: the canvas of the largest frame any slot accepts (6000 x 4000, 92 MiB) beside
    // the work of ordinary decodes going on at once; on a phone of 2-3 GB the whole app stays
    // within a few hundred megabytes whatever a page holds.
    static constexpr std::size_t defaultCapacity = std::size_t {160} << 20;

    class Charge {
    public:
        Charge() = default;
        Charge(Charge&& other) noexcept;
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;
        ~Charge();

        std::size_t bytes() const { return m_bytes; }
        explicit operator bool() const { return m_budget != nullptr; }
        // Gives the bytes back now.
        void release();
        // Gives back now all but `bytes` of it (work whose need shrinks as it goes: a decoder's
        // memory freed while what it made is still held); the charge stays out for the rest.
        void keepOnly(std::size_t bytes);

    private:
        friend class PixelBudget;
        Charge(PixelBudget* budget, std::size_t bytes, bool held, std::thread::id owner)
            : m_budget(budget)
            , m_bytes(bytes)
            , m_held(held)
            , m_owner(owner)
        {
        }
        PixelBudget* m_budget = nullptr;
        std::size_t m_bytes = 0;
        bool m_held = false;
        std::thread::id m_owner; // the thread whose work it was charged for
    };

    explicit PixelBudget(std::size_t capacity = defaultCapacity);
    PixelBudget(const PixelBudget&) = delete;
    PixelBudget& operator=(const PixelBudget&) = delete;

    // The app's one budget.
    static PixelBudget& shared();

    std::size_t capacity() const;
    // Tests make the budget small; charges already out stay as they are.
    void setCapacity(std::size_t bytes);

    // Waits until `bytes` fit beside what is charged (or, when they are more than the room the
    // held share leaves, until no other work is charged), then charges them. Two callers are
    // never made to wait, and their charge goes over if it must: the main thread (a screen must
    // not hang on work done elsewhere), and a thread that holds a charge for its work already
    // (it would wait for itself: a key's band charged, then the decode under it).
    Charge acquire(std::size_t bytes);
    // Charges `bytes` at once when they fit now; empty otherwise.
    std::optional<Charge> tryAcquire(std::size_t bytes);
    // For what a view keeps: charges at once when all held charges together stay within half
    // the budget and the bytes fit beside everything charged; empty otherwise.
    std::optional<Charge> tryHold(std::size_t bytes);

    // Calls `callback` once on the main thread after the next charge is given back (at once,
    // on the main queue, when nothing is charged).
    void whenRoom(std::function<void()> callback);

    // What is charged now, and the most that has been at once since resetPeak: tests and
    // benchmarks read these.
    std::size_t inUse() const;
    std::size_t held() const;
    std::size_t peak() const;
    void resetPeak();

private:
    void give(std::size_t bytes, bool held, std::thread::id owner);
    // Gives `bytes` back, running `alsoLocked` under the same lock, and wakes whoever waits.
    void giveBytes(std::size_t bytes, bool held, const std::function<void()>& alsoLocked = {});
    Charge chargeWorkLocked(std::size_t bytes);
    bool fitsLocked(std::size_t bytes) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::size_t m_capacity;
    std::size_t m_inUse = 0;
    std::size_t m_held = 0;
    std::size_t m_workCharges = 0; // charges of work out now (not held)
    std::size_t m_peak = 0;
    std::map<std::thread::id, std::size_t> m_workOf; // work charges out, by the thread they were made on
    std::vector<std::function<void()>> m_waiting;
};

} // namespace kit
