#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the launcher tells the client program's window when the user closes
// it: data word 1 and a 528-byte little-endian payload: int32 1, then 260
// UTF-16 code units holding "1" followed by zeros, then int32 1.
namespace exit_notification {

constexpr uint32_t kDataWord = 1;
constexpr std::size_t kPayloadSize = 528;

std::vector<uint8_t> buildPayload();

// The client's window id as written after --winid, read with C atoi rules:
// leading white space, an optional sign, the digits up to the first other
// character; 0 when there are none. Values beyond 32 bits saturate instead of
// overflowing.
long long parseWindowId(const std::string& text);

}  // namespace exit_notification
