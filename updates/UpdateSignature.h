#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// The RSA check of a signed update reply: the header's number, raised to the public exponent
// modulo the modulus, must begin (least significant byte first) with the body's SHA-256 digest.
// Only a plain hexadecimal number below the modulus is taken, and the key is applied once; a key
// with a zero part refuses everything.
bool verifyReplySignature (const juce::MemoryBlock& body, const juce::String& signatureHex, const juce::RSAKey& key);
