#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

extern const char vnlbase64EncodeLookup[65];
extern const unsigned char vnlbase64DecodeLookup[256];

// Standard Base64 with padding and no line breaks; nothing when the buffer cannot be made.
std::unique_ptr<char[]> VNLNewBase64Encode(const void* buffer, size_t length, bool separateLines, size_t* outputLength);
// Skips every character outside the alphabet; length -1 reads up to a terminating zero.
std::unique_ptr<unsigned char[]> VNLNewBase64Decode(const char* text, ptrdiff_t length, size_t* outputLength);

std::string base64EncodedString(const void* bytes, size_t length);
inline std::string base64EncodedString(const std::vector<uint8_t>& bytes)
{
    return base64EncodedString(bytes.data(), bytes.size());
}
// Empty when the text holds any non-ASCII character.
std::vector<uint8_t> dataFromBase64String(const std::string& text);

} // namespace varnel
