#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Whole-file helpers for tests; paths are plain byte strings. They throw
// std::runtime_error on failure, which GoogleTest reports as a test failure.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Deterministic bytes that differ from position to position, so a file put
// together from the wrong offsets never compares equal to the original.
std::string patternBytes(std::size_t size, std::uint32_t seed = 1);

}  // namespace testsupport
