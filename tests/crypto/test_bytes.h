// Byte helpers shared by the algorithm tests.
#pragma once

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvr::test {

using Bytes = std::vector<std::uint8_t>;

// n bytes from any of the standard random engines.
template <class Engine>
Bytes Random(Engine& gen, std::size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = std::uint8_t(gen());
    return b;
}

// Hex digits to bytes; anything but a hex digit (spaces, line breaks) is
// skipped, and an odd number of digits is an error in the test data.
inline Bytes FromHex(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2)
        throw std::runtime_error("odd number of hex digits: " + text);
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const std::uint8_t* p, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

} // namespace qvr::test
