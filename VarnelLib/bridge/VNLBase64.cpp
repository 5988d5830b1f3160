/*
 * Encodes bytes as standard Base64 text and decodes that text back, and wraps both in std::string
 * and std::vector helpers. The encoder walks the input in slices and turns each group of up to
 * three bytes into four characters from the shared alphabet. The decoder maps every character
 * through a 256-entry table, skips the ones marked as ignored, and emits three bytes for each four
 * characters it keeps. Both raw functions return nothing when their buffer cannot be allocated,
 * and the wrappers turn that into an empty result.
 */
#include "bridge/VNLBase64.hpp"

#include <algorithm>
#include <new>
#include <string>

namespace varnel {

const char vnlbase64EncodeLookup[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Value in the decode table for a character that the decoder skips.
constexpr unsigned char kSkip = 65;
// Slices are a multiple of three bytes, so no slice ends inside a group and padding can only
// appear at the very end of the output.
constexpr size_t kSliceBytes = 48;

// Writes four characters for count bytes (1 to 3). A group of one byte gives two characters
// followed by "==", and a group of two bytes gives three characters followed by "=".
void encodeGroup(const unsigned char* in, size_t count, char* out)
{
    const unsigned b0 = in[0];
    const unsigned b1 = count > 1 ? in[1] : 0;
    const unsigned b2 = count > 2 ? in[2] : 0;
    out[0] = vnlbase64EncodeLookup[b0 >> 2];
    out[1] = vnlbase64EncodeLookup[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = count > 1 ? vnlbase64EncodeLookup[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    out[3] = count > 2 ? vnlbase64EncodeLookup[b2 & 0x3F] : '=';
}

} // namespace

const unsigned char vnlbase64DecodeLookup[256] = {
#define S65 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65
    S65, S65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 62, 65, 65, 65, 63,
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 65, 65, 65, 65, 65, 65,
    65, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 65, 65, 65, 65, 65,
    65, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 65, 65, 65, 65, 65,
    S65, S65, S65, S65, S65, S65, S65, S65,
#undef S65
};

std::unique_ptr<char[]> VNLNewBase64Encode(const void* buffer, size_t length, bool separateLines, size_t* outputLength)
{
    // Rounds up to whole groups. For example, 5 bytes make 2 groups, which is 8 characters plus
    // the terminating zero.
    const size_t groups = (length + 2) / 3;
    std::unique_ptr<char[]> text(new (std::nothrow) char[groups * 4 + 1]);
    if (!text)
        return nullptr;
    const auto* in = static_cast<const unsigned char*>(buffer);
    const size_t slice = separateLines ? kSliceBytes : length;
    size_t written = 0;
    for (size_t sliceStart = 0; sliceStart < length; sliceStart += slice) {
        const size_t sliceEnd = std::min(length, sliceStart + slice);
        for (size_t i = sliceStart; i < sliceEnd; i += 3, written += 4)
            encodeGroup(in + i, std::min<size_t>(3, sliceEnd - i), text.get() + written);
    }
    text[written] = '\0';
    if (outputLength)
        *outputLength = written;
    return text;
}

std::unique_ptr<unsigned char[]> VNLNewBase64Decode(const char* text, ptrdiff_t length, size_t* outputLength)
{
    const size_t textLength = length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length);
    // At most three bytes for every four characters, plus one spare byte. For example, 8
    // characters allow up to 6 bytes.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[(textLength + 3) / 4 * 3 + 1]);
    if (!bytes)
        return nullptr;
    size_t produced = 0;
    unsigned char group[4];
    size_t inGroup = 0;
    for (size_t i = 0; i < textLength; ++i) {
        const unsigned char value = vnlbase64DecodeLookup[static_cast<unsigned char>(text[i])];
        if (value == kSkip)
            continue;
        group[inGroup++] = value;
        if (inGroup == 4) {
            bytes[produced++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
            bytes[produced++] = static_cast<unsigned char>((group[1] << 4) | (group[2] >> 2));
            bytes[produced++] = static_cast<unsigned char>((group[2] << 6) | group[3]);
            inGroup = 0;
        }
    }
    // Leftover characters after the last full group: 2 kept characters yield one byte, 3 yield
    // two, and a single leftover character yields nothing.
    if (inGroup >= 2)
        bytes[produced++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
    if (inGroup >= 3)
        bytes[produced++] = static_cast<unsigned char>((group[1] << 4) | (group[2] >> 2));
    if (outputLength)
        *outputLength = produced;
    return bytes;
}

std::string base64EncodedString(const void* bytes, size_t length)
{
    size_t textLength = 0;
    auto text = VNLNewBase64Encode(bytes, length, true, &textLength);
    return text ? std::string(text.get(), textLength) : std::string();
}

std::vector<uint8_t> dataFromBase64String(const std::string& text)
{
    // Any byte above 127 rejects the whole text instead of being skipped by the decoder.
    for (unsigned char c : text)
        if (c > 127)
            return {};
    size_t count = 0;
    auto bytes = VNLNewBase64Decode(text.data(), static_cast<ptrdiff_t>(text.size()), &count);
    if (!bytes)
        return {};
    return std::vector<uint8_t>(bytes.get(), bytes.get() + count);
}

} // namespace varnel
