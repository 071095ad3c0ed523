// The Telnet Com Port Control Option (RFC 2217): the protocol's numbers, a
// stream decoder and the encoders that both the client line and the
// simulated target use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace serial::rfc2217 {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                       kSe = 240;
constexpr std::uint8_t kOptBinary = 0, kOptSga = 3, kOptComPort = 44;

// Com port commands, client to server; the server answers with command + 100.
constexpr std::uint8_t kSignature = 0, kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3,
                       kSetStopsize = 4, kSetControl = 5, kNotifyLinestate = 6,
                       kNotifyModemstate = 7, kFlowSuspend = 8, kFlowResume = 9,
                       kSetLinestateMask = 10, kSetModemstateMask = 11, kPurgeData = 12;
constexpr std::uint8_t kServerOffset = 100;

// SET-CONTROL values.
constexpr std::uint8_t kControlNoFlow = 1, kControlDtrOn = 8, kControlDtrOff = 9,
                       kControlRtsOn = 11, kControlRtsOff = 12, kControlNoInboundFlow = 14;

// SET-PARITY values and SET-STOPSIZE values.
constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3;
constexpr std::uint8_t kStop1 = 1, kStop2 = 2, kStop15 = 3;

struct Command {
  std::uint8_t verb = 0;    // kWill, kWont, kDo, kDont or kSb
  std::uint8_t option = 0;  // the option; for kSb the first byte of the subnegotiation
  std::vector<std::uint8_t> sub;  // kSb: the bytes after the option, IAC undoubled
};

// Splits a Telnet stream into data bytes and commands, in stream order, across
// any split of the input.
class Decoder {
 public:
  void Feed(std::span<const std::uint8_t> bytes, const std::function<void(std::uint8_t)>& on_data,
            const std::function<void(const Command&)>& on_command);

 private:
  enum class State : std::uint8_t { kData, kIac, kVerb, kSbOption, kSb, kSbIac };
  State state_ = State::kData;
  Command cmd_;
};

// Data with every 0xFF doubled.
void AppendData(std::string& out, std::span<const std::uint8_t> data);
void AppendData(std::string& out, std::uint8_t byte);
void AppendNegotiation(std::string& out, std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value... IAC SE.
void AppendComPort(std::string& out, std::uint8_t command, std::span<const std::uint8_t> value);
void AppendComPort(std::string& out, std::uint8_t command, std::uint8_t value);
void AppendBaudrate(std::string& out, std::uint8_t command, std::uint32_t baud);

// The SET-CONTROL values that take the lines from `from` to `to` (DTR bit 0,
// RTS bit 1), in an order whose in-between state is never RTS alone unless
// `to` is. `all`: both lines, also the ones that do not change.
std::vector<std::uint8_t> ModemCommands(std::uint8_t from, std::uint8_t to, bool all);

}  // namespace serial::rfc2217
