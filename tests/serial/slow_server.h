// A network com port server on 127.0.0.1 that reads slowly: it takes one
// client, agrees to the com port option at once and reads in small pieces
// through a small receive buffer, answering every com port command as a
// server does; once a given number of data bytes has come it reads nothing
// for a while, and at the end of that pause it tells the state of its modem
// lines, as servers do unasked. What it received, and whether the client's
// end came as the end of the stream or as a reset, is kept for the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace serial_test {

class SlowComPortServer {
 public:
  // How the client's connection ended.
  enum class End { kOpen, kClosed, kReset };

  // The pause comes once `stall_at` data bytes have come.
  explicit SlowComPortServer(int stall_ms, std::size_t stall_at = 1)
      : stall_ms_(stall_ms), stall_at_(stall_at) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Inherited by the accepted socket: the window closes after a few
    // segments, and what the client sends beyond it waits on its side.
    int small = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowComPortServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  SlowComPortServer(const SlowComPortServer&) = delete;
  SlowComPortServer& operator=(const SlowComPortServer&) = delete;

  std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

  // Waits at most timeout_ms for the client's end.
  bool WaitForEnd(int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (end_ == End::kOpen && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return end_ != End::kOpen;
  }
  End end() const { return end_; }
  // The data bytes received so far.
  std::string data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  // The SET-CONTROL values received so far.
  std::vector<std::uint8_t> controls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
  }
  // True once the server reads again after its stall.
  bool reading() const { return reading_; }

 private:
  static constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kComPort = 44,
                                kSetControl = 5, kNotifyModemState = 107;

  void Pause(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  void Serve() {
    int client = -1;
    while (client < 0 && !stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    const std::uint8_t hello[] = {kIac, kWill, kComPort};
    ::send(client, hello, sizeof hello, MSG_NOSIGNAL);
    bool stalled = false;
    while (!stop_) {
      if (!stalled && data_count_ >= stall_at_) {
        stalled = true;
        Pause(stall_ms_);
        const std::uint8_t notify[] = {kIac, kSb, kComPort, kNotifyModemState, 0x30, kIac, kSe};
        ::send(client, notify, sizeof notify, MSG_NOSIGNAL);
        reading_ = true;
      }
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      // Never past the byte the pause comes at.
      std::uint8_t chunk[64];
      std::size_t want = sizeof chunk;
      if (!stalled && stall_at_ > data_count_) want = std::min(want, stall_at_ - data_count_);
      const ssize_t n = ::recv(client, chunk, want, 0);
      if (n == 0) {
        end_ = End::kClosed;
        break;
      }
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        end_ = End::kReset;
        break;
      }
      Take(client, chunk, static_cast<std::size_t>(n));
    }
    ::close(client);
  }

  // The Telnet stream: data bytes, and IAC SB ... IAC SE commands, each of
  // which is answered with its command + 100.
  void Take(int client, const std::uint8_t* bytes, std::size_t n) {
    std::string answers;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = bytes[i];
      switch (state_) {
        case State::kData:
          if (b == kIac) {
            state_ = State::kIac;
          } else {
            data_.push_back(static_cast<char>(b));
            ++data_count_;
          }
          break;
        case State::kIac:
          if (b == kIac) {
            data_.push_back(static_cast<char>(b));
            state_ = State::kData;
          } else if (b == kSb) {
            sub_.clear();
            state_ = State::kSub;
          } else {
            state_ = b >= kWill ? State::kOption : State::kData;
          }
          break;
        case State::kOption:
          state_ = State::kData;
          break;
        case State::kSub:
          if (b == kIac)
            state_ = State::kSubIac;
          else
            sub_.push_back(b);
          break;
        case State::kSubIac:
          if (b != kSe) {
            sub_.push_back(b);
            state_ = State::kSub;
            break;
          }
          state_ = State::kData;
          if (sub_.size() >= 2 && sub_[0] == kComPort) {
            if (sub_[1] == kSetControl && sub_.size() >= 3) controls_.push_back(sub_[2]);
            answers += std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                                   static_cast<char>(sub_[1] + 100)};
            answers.append(sub_.begin() + 2, sub_.end());
            answers += std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
          }
          break;
      }
    }
    if (!answers.empty()) ::send(client, answers.data(), answers.size(), MSG_NOSIGNAL);
  }

  enum class State { kData, kIac, kOption, kSub, kSubIac };

  int stall_ms_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reading_{false};
  std::size_t stall_at_;
  std::size_t data_count_ = 0;  // the serving thread's own
  std::atomic<End> end_{End::kOpen};
  mutable std::mutex mutex_;
  std::string data_;
  std::vector<std::uint8_t> controls_;
  State state_ = State::kData;
  std::vector<std::uint8_t> sub_;
};

}  // namespace serial_test
