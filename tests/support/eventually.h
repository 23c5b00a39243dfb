// Waiting in tests for something another thread or process brings about: the
// condition is looked at again every few milliseconds until it holds or a hard budget
// runs out. Budgets are generous, since the machine running the suite may be loaded: a
// wait that runs out means a fault, not a slow machine.
#pragma once

#include <chrono>
#include <thread>

namespace slabkit::testing {

inline constexpr std::chrono::milliseconds kEventuallyBudget = std::chrono::seconds(20);

// True once `condition()` holds; false when it still does not after `budget`. The
// condition is looked at once more after the budget, so a slow last step still counts.
template <class Condition>
bool Eventually(Condition&& condition, std::chrono::milliseconds budget = kEventuallyBudget,
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace slabkit::testing
