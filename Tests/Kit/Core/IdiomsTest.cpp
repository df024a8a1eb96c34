// The kit's idioms for code that outlives its callers: checks, weak handles, once-only callbacks
// and subscriptions that end with their owner.

#include "Kit/Core/Check.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Once.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Net/HttpClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace kit;

namespace {

// enable_shared_from_this sits in a base that is not the first, as with views and controllers.
struct Named {
    virtual ~Named() = default;
    std::string name = "named";
};
struct Node : std::enable_shared_from_this<Node> {
    virtual ~Node() = default;
};
// The shared-ownership record is reached through Node, which lies behind Named in the object, so a
// helper given a Screen* gets a Node pointer back and has to convert it down to Screen. A cast
// that ignored the offset would give a wrong address.
struct Screen : Named, Node {
    std::vector<std::string> calls;
    void reload() { calls.push_back("reload"); }
    void show(const std::string& what, int count) { calls.push_back(what + ":" + std::to_string(count)); }
};

// While a constructor runs, no shared pointer owns the object yet, so a weak handle taken from
// `this` would be empty and the callback would silently never run.
struct BindsInConstructor : std::enable_shared_from_this<BindsInConstructor> {
    BindsInConstructor() { (void)bindWeak(this, &BindsInConstructor::run); }
    void run() { }
};

} // namespace

TEST(CheckDeathTest, FailureNamesFileLineAndCondition)
{
    // Must stay directly above the KIT_CHECK line, because the expected line number is computed as
    // this one plus one.
    const int line = __LINE__ + 1;
    auto fail = [] { KIT_CHECK(1 + 1 == 3); };
    EXPECT_DEATH(fail(), "IdiomsTest\\.cpp:" + std::to_string(line) + ": check failed: 1 \\+ 1 == 3");
    EXPECT_DEATH(KIT_CHECK_MSG(false, "owner gone"), "check failed: false \\(owner gone\\)");
    KIT_CHECK(1 + 1 == 2); // a passing check does nothing
}

TEST(CheckDeathTest, RunLoopAndTimersAreMainThreadOnly)
{
    ASSERT_TRUE(RunLoop::main().isMainThread()); // the loop belongs to the test's thread
    // Joining before returning means the work has finished, or has ended the process, by the time
    // the caller goes on.
    auto offMain = [](auto work) {
        std::thread other(work);
        other.join();
    };
    EXPECT_DEATH(offMain([] { RunLoop::main().runPending(); }), "main thread only");
    EXPECT_DEATH(offMain([] { RunLoop::main().addTimer(1, 0, [] { }); }), "main thread only");
    // Posting is the way in from other threads, and stays allowed.
    bool ran = false;
    // The other thread only queues the inner closure; `ran` is written by runPending on the main
    // thread, so the flag needs no lock.
    offMain([&] { RunLoop::main().post([&] { ran = true; }); });
    RunLoop::main().runPending();
    EXPECT_TRUE(ran);
}

TEST(WeakHandleTest, TypedHandlesShareTheObjectsOwnership)
{
    auto screen = std::make_shared<Screen>();
    std::shared_ptr<Screen> strong = sharedFrom(screen.get());
    std::weak_ptr<Screen> weak = weakFrom(screen.get());
    EXPECT_EQ(strong.get(), screen.get());
    EXPECT_EQ(weak.lock().get(), screen.get());
    EXPECT_EQ(weak.lock()->name, "named");
    strong.reset();
    screen.reset();
    EXPECT_TRUE(weak.expired());

    // An object on the stack has no shared owner. weakFrom answers that with an expired handle,
    // while bindWeak on such an object fails a check.
    Screen unowned;
    EXPECT_TRUE(weakFrom(&unowned).expired());
}

TEST(WeakHandleTest, BoundCallbackRunsWhileTheObjectLivesAndNotAfter)
{
    auto screen = std::make_shared<Screen>();
    std::function<void()> reload = bindWeak(screen.get(), &Screen::reload);
    // Bound arguments come before the call's own, so show(3) becomes show("rows", 3) and records
    // "rows:3".
    std::function<void(int)> show = bindWeak(screen, &Screen::show, std::string("rows"));
    auto lambda = bindWeak(screen.get(), [](Screen& s, int n) { s.calls.push_back("lambda" + std::to_string(n)); });
    reload();
    show(3);
    lambda(9);
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"reload", "rows:3", "lambda9"}));

    // Expiry here shows that none of the three bindings owns the screen; the assertion is fatal
    // because the calls below mean nothing if it still lives.
    std::weak_ptr<Screen> watch = screen;
    screen.reset();
    ASSERT_TRUE(watch.expired());
    reload(); // the screen is gone: nothing runs, nothing is touched
    show(4);
    lambda(1);
}

TEST(WeakHandleTest, DroppingArgsCallbackIgnoresTheSignalsArgumentsAndDiesWithTheObject)
{
    auto screen = std::make_shared<Screen>();
    std::function<void(int, const std::string&)> tapped = bindWeakDroppingArgs(screen.get(), &Screen::reload);
    // Of the signal's arguments nothing is passed on: shown(0.5) drops 0.5 and calls show("bound",
    // 7) from the bound values alone.
    std::function<void(double)> shown = bindWeakDroppingArgs(std::weak_ptr<Screen>(screen), &Screen::show, std::string("bound"), 7);
    tapped(1, "sender");
    shown(0.5);
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"reload", "bound:7"}));

    screen.reset();
    tapped(2, "gone"); // nothing runs
    shown(1.0);
}

TEST(WeakHandleTest, ObjectStaysAliveForTheLengthOfTheCall)
{
    auto screen = std::make_shared<Screen>();
    std::weak_ptr<Screen> watch = screen;
    // `screen` is captured by reference, so the reset releases the test's own pointer. Only a
    // strong reference held by the binding during the call keeps `s` valid for the push_back after
    // it.
    auto callback = bindWeak(screen.get(), [&](Screen& s) {
        screen.reset(); // the last outside owner lets go mid-call
        s.calls.push_back("still here");
        EXPECT_FALSE(watch.expired());
    });
    callback();
    EXPECT_TRUE(watch.expired());
}

TEST(WeakHandleDeathTest, BindingThisBeforeItIsOwnedFailsACheck)
{
    EXPECT_DEATH(std::make_shared<BindsInConstructor>(), "bindWeak\\(this\\) before a shared pointer owns the object");
}

TEST(OnceCallbackTest, RunsOnceThenIsEmpty)
{
    static_assert(!std::is_copy_constructible_v<OnceCallback<void()>>);
    // A plain call on a named callback does not compile, so each call site has to write std::move
    // and show that the callback is used up.
    static_assert(!std::is_invocable_v<OnceCallback<void()>&>, "running it takes an rvalue");
    static_assert(std::is_invocable_v<OnceCallback<void()>&&>);
    static_assert(!std::is_copy_constructible_v<HttpCompletion>, "the client's completion is once-only");

    auto owned = std::make_unique<int>(41);
    // The capture is move-only, which std::function would refuse. The call below gives 41 + 1 = 42
    // and leaves the callback empty, just as moving from it does.
    OnceCallback<int(int)> add = [owned = std::move(owned)](int n) { return *owned + n; };
    ASSERT_TRUE(add);
    OnceCallback<int(int)> moved = std::move(add);
    EXPECT_FALSE(add);
    EXPECT_EQ(std::move(moved)(1), 42);
    EXPECT_FALSE(moved);
    EXPECT_FALSE(OnceCallback<void()>());
    EXPECT_FALSE(OnceCallback<void()>(nullptr));
}

TEST(OnceCallbackDeathTest, RunningTwiceFailsACheck)
{
    OnceCallback<void()> done = [] { };
    std::move(done)();
    // The first run happens in the test process, so the death statement sees an already emptied
    // callback.
    EXPECT_DEATH(std::move(done)(), "once-only callback ran twice");
}

TEST(OnceCallbackTest, UnrunCallbackReleasesWhatItHolds)
{
    auto payload = std::make_shared<int>(1);
    std::weak_ptr<int> watch = payload;
    {
        // The init-capture moves the only strong pointer into the callback, so leaving the scope
        // without running it must free the payload.
        OnceCallback<void()> never = [payload = std::move(payload)] { };
    }
    EXPECT_TRUE(watch.expired());
}

TEST(RunLoopTaskTest, TasksAndTimersMayOwnMoveOnlyValues)
{
    std::vector<int> seen;
    auto value = std::make_unique<int>(5);
    RunLoop::main().post([&seen, value = std::move(value)] { seen.push_back(*value); });
    OnceCallback<void(int)> done = [&](int n) { seen.push_back(n); };
    // `mutable` is needed because running the callback takes a non-const rvalue, and captures are
    // const in an ordinary lambda.
    RunLoop::main().post([done = std::move(done)]() mutable { std::move(done)(6); });
    RunLoop::main().runPending();
    EXPECT_EQ(seen, (std::vector<int>{5, 6}));
}

TEST(SubscriptionTest, EndsWithItsOwner)
{
    auto& center = NotificationCenter::defaultCenter();
    struct Owner {
        std::vector<std::string> seen;
        // Declared after `seen` so that it is destroyed first: the observation ends before the
        // vector its callback writes to is gone.
        Subscription subscription;
    };
    auto owner = std::make_unique<Owner>();
    Owner* raw = owner.get();
    // any_cast needs the exact stored type, which is why the posts pass a std::string and not a
    // bare literal; a literal would make the cast throw.
    owner->subscription = center.subscribe("idioms.ping", [raw](const Notification& n) { raw->seen.push_back(std::any_cast<std::string>(n.object)); });
    center.post("idioms.ping", std::string("one"));
    EXPECT_EQ(owner->seen, (std::vector<std::string>{"one"}));
    EXPECT_TRUE(owner->subscription.isActive());

    owner.reset(); // would be a use after free if the observer outlived its owner
    EXPECT_EQ(center.observerCount("idioms.ping"), 0u);
    center.post("idioms.ping", std::string("two"));
}

TEST(SubscriptionTest, MovingKeepsOneObservationAndResetEndsIt)
{
    auto& center = NotificationCenter::defaultCenter();
    int heard = 0;
    Subscription first = center.subscribe("idioms.move", [&](const Notification&) { ++heard; });
    Subscription second = std::move(first);
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(second.isActive());
    first.reset(); // a moved-from subscription owns nothing
    center.post("idioms.move");
    EXPECT_EQ(heard, 1);

    // Adding 10 instead of 1 tells the observers apart: the next post takes `heard` from 1 to 11,
    // whereas a surviving first observer would make it 12.
    Subscription other = center.subscribe("idioms.move", [&](const Notification&) { heard += 10; });
    second = std::move(other); // the old observation ends on assignment
    center.removeObserver(static_cast<const void*>(nullptr)); // never ends subscriptions by accident
    center.post("idioms.move");
    EXPECT_EQ(heard, 11);
    second.reset();
    center.post("idioms.move");
    EXPECT_EQ(heard, 11);
    EXPECT_EQ(center.observerCount("idioms.move"), 0u);
}

TEST(SubscriptionTest, EndingAnotherDuringAPostStopsItsDelivery)
{
    auto& center = NotificationCenter::defaultCenter();
    std::vector<std::string> seen;
    // Declared before `a` so its callback can capture it, but filled after `a` subscribes.
    // Delivery follows that order, so `b` is still waiting for the same post when `a` resets it.
    Subscription b;
    Subscription a = center.subscribe("idioms.chain", [&](const Notification&) {
        seen.push_back("a");
        b.reset();
    });
    b = center.subscribe("idioms.chain", [&](const Notification&) { seen.push_back("b"); });
    center.post("idioms.chain");
    EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
}
