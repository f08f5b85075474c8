// Charges in ticket order under one lock.
#include "picture/pixelbudget.h"

void PixelBudget::waitForTurn(std::unique_lock<std::mutex>& lock, std::uint64_t ticket) {
    turnEnded_.wait(lock, [&] { return nextTicket_ >= ticket; });
}

bool PixelBudget::take(std::uint64_t ticket, std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForTurn(lock, ticket);
    if (nextTicket_ != ticket)
        return false;
    const bool fits = bytes <= left_;
    if (fits)
        left_ -= bytes;
    ++nextTicket_;
    lock.unlock();
    turnEnded_.notify_all();
    return fits;
}

void PixelBudget::pass(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForTurn(lock, ticket);
    if (nextTicket_ != ticket)
        return;
    ++nextTicket_;
    lock.unlock();
    turnEnded_.notify_all();
}
