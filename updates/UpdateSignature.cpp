#include "updates/UpdateSignature.h"

#include "platform/text/Utf8Text.h"

namespace
{
// The framework keeps a key's parts to itself.
struct KeyParts final : juce::RSAKey
{
    explicit KeyParts (const juce::RSAKey& key) : juce::RSAKey (key) {}
    const juce::BigInteger& exponent() const noexcept { return part1; }
    const juce::BigInteger& modulus() const noexcept { return part2; }
};

constexpr int minimumPublicExponent = 65537;

bool isHexDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
}
} // namespace

bool verifyReplySignature (const juce::MemoryBlock& body, const juce::String& signatureHex, const juce::RSAKey& key)
{
    const KeyParts parts (key);
    const auto& exponent = parts.exponent();
    const auto& modulus = parts.modulus();
    if (exponent.isZero() || modulus.isZero() || exponent.isNegative() || modulus.isNegative())
        return false;
    // Only the low 32 bytes are compared: with a tiny exponent a cube root mod 2^256 forges them.
    if (exponent.compareAbsolute (juce::BigInteger (minimumPublicExponent)) < 0)
        return false;

    // Anything but a number that fits the modulus is refused before any arithmetic: the
    // framework's applyToValue would split a larger one into digits and accept a forgery.
    // A header that is no text would be misread by every step that copies it.
    if (! Utf8Text::isValid (signatureHex))
        return false;

    const auto hex = signatureHex.trim();
    const int modulusDigits = modulus.getHighestBit() / 4 + 1;
    if (! isHexDigits (hex) || hex.length() > modulusDigits)
        return false;

    juce::BigInteger value;
    value.parseString (hex, 16);
    if (value.isZero() || value.compareAbsolute (modulus) >= 0)
        return false;

    value.exponentModulo (exponent, modulus);

    const auto digest = juce::SHA256 (body.getData(), body.getSize()).getRawData();
    const auto recovered = value.toMemoryBlock();
    return recovered.getSize() >= digest.getSize()
           && std::memcmp (recovered.getData(), digest.getData(), digest.getSize()) == 0;
}
