/*
 * Builds the fixed message for the client's window and reads that window's id from text; the two
 * functions share no state.
 */
#include "src/ExitNotification.h"

#include <cctype>
#include <limits>

namespace exit_notification {

namespace {

// Shifting an unsigned copy puts the low byte first on any host; offset + 4 must stay within the
// vector.
void putInt32(std::vector<uint8_t>& bytes, std::size_t offset, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

std::vector<uint8_t> buildPayload() {
    std::vector<uint8_t> bytes(kPayloadSize, 0);
    putInt32(bytes, 0, 1);
    bytes[4] = '1';  // UTF-16LE "1"; the remaining 259 code units stay zero
    // 4 + 260 * 2 = 524, and these last four bytes end at kPayloadSize.
    putInt32(bytes, 524, 1);
    return bytes;
}

long long parseWindowId(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    const long long limit = std::numeric_limits<uint32_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next value * 10 + 9 below 43 billion, so long long
        // cannot overflow.
        if (value > limit) value = limit;
    }
    return negative ? -value : value;
}

}  // namespace exit_notification
