#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace vantor::test
{

// An RSA key pair made for one test (1024-bit modulus, exponent 65537) and the signing the
// update endpoint does: the body's SHA-256, read least significant byte first, to the private
// exponent modulo the modulus.
struct TestKeyPair
{
    juce::BigInteger exponent, privateExponent, modulus;

    TestKeyPair()
    {
        for (;;)
        {
            auto p = juce::Primes::createProbablePrime (512, 30, nullptr, 0);
            auto q = juce::Primes::createProbablePrime (512, 30, nullptr, 0);
            if (p == q)
                continue;
            modulus = p * q;
            auto phi = (p - 1) * (q - 1);
            exponent = 65537;
            if (exponent.findGreatestCommonDivisor (phi) != juce::BigInteger (1))
                continue;
            privateExponent = exponent;
            privateExponent.inverseModulo (phi);
            return;
        }
    }

    juce::String publicKeyText() const { return exponent.toString (16) + "," + modulus.toString (16).toUpperCase(); }
    juce::RSAKey publicKey() const { return juce::RSAKey (publicKeyText()); }

    static juce::BigInteger digestValue (const juce::MemoryBlock& body)
    {
        juce::BigInteger value;
        value.loadFromMemoryBlock (juce::SHA256 (body.getData(), body.getSize()).getRawData());
        return value;
    }

    // The signature text of a number below the modulus.
    juce::String signValue (juce::BigInteger value) const
    {
        value.exponentModulo (privateExponent, modulus);
        return value.toString (16);
    }

    juce::String sign (const juce::MemoryBlock& body) const { return signValue (digestValue (body)); }
    juce::String sign (const juce::String& body) const { return sign (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8())); }
};

} // namespace vantor::test
