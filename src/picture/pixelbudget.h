// The pixel memory the pictures of one show may hold together.
//
// Pictures are decoded on several threads, but they are charged strictly in
// turn, by their ticket (0, 1, 2, ... in the order of the show), whatever
// thread gets there first: so which picture goes over the budget is the same
// in every run and with any number of threads. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class PixelBudget {
  public:
    explicit PixelBudget(std::uint64_t bytes) : left_(bytes) {}
    PixelBudget(const PixelBudget&) = delete;
    PixelBudget& operator=(const PixelBudget&) = delete;

    // Waits for ticket's turn, then takes bytes when they are left, and ends
    // the turn. Returns whether they were taken.
    bool take(std::uint64_t ticket, std::uint64_t bytes);
    // Ends ticket's turn without taking anything, waiting for it first; does
    // nothing when the turn has ended already. Every ticket ends its turn.
    void pass(std::uint64_t ticket);

  private:
    void waitForTurn(std::unique_lock<std::mutex>& lock, std::uint64_t ticket);

    std::mutex mutex_;
    std::condition_variable turnEnded_;
    std::uint64_t left_;
    std::uint64_t nextTicket_ = 0;
};

// What a decode is charged to: the budget and the picture's turn in it.
struct PixelCharge {
    PixelBudget* budget;
    std::uint64_t ticket;
};
