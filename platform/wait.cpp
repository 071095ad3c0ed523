#include "platform/wait.h"

#include <poll.h>

#include <algorithm>

namespace platform {

namespace {

// The shorter of two waits in milliseconds, where -1 is no limit.
int Shorter(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// What is left of timeout_ms since start_ms on a millisecond count; -1 stays
// no limit.
int Left(int timeout_ms, std::uint64_t start_ms, std::uint64_t now_ms) {
  if (timeout_ms < 0) return -1;
  const std::uint64_t spent = now_ms - start_ms;
  return spent >= static_cast<std::uint64_t>(timeout_ms) ? 0
                                                         : timeout_ms - static_cast<int>(spent);
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

constexpr short kEnd = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

Waiter::Waiter(KeySource& keys, Clock& clock, Presenter* presenter)
    : keys_(keys), clock_(clock), presenter_(presenter != nullptr ? presenter : &none_) {}

void Waiter::Watch(WaitSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void Waiter::Unwatch(WaitSource& source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

bool Waiter::CanBlock() const {
  return std::any_of(sources_.begin(), sources_.end(),
                     [](const WaitSource* s) { return s->WaitFd() >= 0; });
}

bool Waiter::KeyWaits() {
  for (const WaitSource* s : sources_)
    if (s->HoldsKey()) return true;
  return keys_.KeyPressed();
}

int Waiter::MsUntilDue() {
  int due = -1;
  for (WaitSource* s : sources_) due = Shorter(due, s->MsUntilDue());
  return due;
}

void Waiter::RunDue() {
  for (WaitSource* s : sources_) s->RunDue();
}

nfds_t Waiter::SourceFds(pollfd* fds, WaitSource** owner) const {
  nfds_t n = 0;
  for (WaitSource* s : sources_) {
    if (s->WaitFd() < 0 || n >= kMaxSourceFds) continue;
    owner[n] = s;
    fds[n++] = pollfd{s->WaitFd(), POLLIN, 0};
  }
  return n;
}

void Waiter::TakeAll(int lag_ms) {
  for (WaitSource* s : sources_)
    if (s->WaitFd() >= 0) s->TakeInput(false, lag_ms);
}

Woke Waiter::WaitForKeyOrLine(int line_fd, int timeout_ms) {
  const bool fed = CanBlock();
  const std::uint64_t start_host = MonotonicMs();
  const std::uint64_t start_clock = clock_.NowMs();
  for (;;) {
    if (KeyWaits()) return Woke::kKey;
    if (fed) {
      // Keys typed ahead or pasted are taken without a frame of their own.
      TakeAll(-1);
      if (KeyWaits()) return Woke::kKey;
    }
    if (line_fd >= 0 && Readable(line_fd)) {
      // While the line keeps bytes coming, the screen is drawn at the frame
      // rate; before a wait, always.
      if (presenter_->FrameDue()) presenter_->ShowNow();
      return Woke::kLine;
    }

    pollfd fds[kMaxSourceFds + 2];
    WaitSource* owner[kMaxSourceFds] = {};
    const nfds_t inputs = SourceFds(fds, owner);
    nfds_t n = inputs;
    const nfds_t line_at = n;
    if (line_fd >= 0) fds[n++] = pollfd{line_fd, POLLIN, 0};
    const nfds_t wake_at = n;
    if (wake_fd_ >= 0) fds[n++] = pollfd{wake_fd_, POLLIN, 0};
    const int due = MsUntilDue();
    // The input the wait began with has ended: reading it gives the end key.
    if (fed && inputs == 0) return Woke::kInputEnded;

    if (n == 0) {
      // Nothing to wait on: only the clock can pass, up to the end of the
      // wait or to what is due first.
      const int wait = Shorter(Left(timeout_ms, start_clock, clock_.NowMs()), due);
      if (wait < 0) return Woke::kTimeout;  // nothing could ever come
      presenter_->BeforeWait();
      if (wait > 0) clock_.DelayMs(static_cast<std::uint16_t>(std::min(wait, 65535)));
      RunDue();
      if (timeout_ms >= 0 && Left(timeout_ms, start_clock, clock_.NowMs()) == 0)
        return Woke::kTimeout;
      continue;
    }

    presenter_->BeforeWait();
    if (KeyWaits()) return Woke::kKey;
    const int left = Left(timeout_ms, start_host, MonotonicMs());
    const int r = ::poll(fds, n, Shorter(left, due));
    if (r > 0) {
      for (nfds_t i = 0; i < inputs; ++i)
        if (fds[i].revents != 0) owner[i]->TakeInput((fds[i].revents & kEnd) != 0, -1);
    } else if (r < 0) {
      TakeAll(-1);  // a signal: there may be a new window size to take
    }
    RunDue();
    if (r > 0 && wake_fd_ >= 0 && fds[wake_at].revents != 0) return Woke::kWakeUp;
    if (r > 0 && line_fd >= 0 && fds[line_at].revents != 0) return Woke::kLine;
    if (timeout_ms >= 0 && Left(timeout_ms, start_host, MonotonicMs()) == 0)
      return KeyWaits() ? Woke::kKey : Woke::kTimeout;
  }
}

void Waiter::Idle(int timeout_ms) {
  if (keys_.EndRequested()) {
    // Nothing is drawn or read any more; the delay still passes.
    ::poll(nullptr, 0, std::max(0, timeout_ms));
    return;
  }
  // A pause draws when a frame is due; otherwise it waits until one is, at
  // the most, and the caller's next pause draws.
  if (presenter_->FrameDue())
    presenter_->ShowNow();
  else
    timeout_ms = std::min(timeout_ms, presenter_->MsUntilFrame());
  // A lone Esc must not hold up a delay longer than the delay itself.
  const int lag_ms = timeout_ms;
  timeout_ms = Shorter(timeout_ms, MsUntilDue());
  TakeAll(lag_ms);
  pollfd fds[kMaxSourceFds + 1];
  WaitSource* owner[kMaxSourceFds] = {};
  const nfds_t inputs = SourceFds(fds, owner);
  nfds_t n = inputs;
  if (wake_fd_ >= 0) fds[n++] = pollfd{wake_fd_, POLLIN, 0};
  if (timeout_ms > 0 && inputs > 0) {
    const int r = ::poll(fds, n, timeout_ms);
    if (r > 0) {
      for (nfds_t i = 0; i < inputs; ++i)
        if (fds[i].revents != 0) owner[i]->TakeInput((fds[i].revents & kEnd) != 0, lag_ms);
    } else if (r < 0) {
      TakeAll(lag_ms);
    }
  }
  RunDue();
}

}  // namespace platform
