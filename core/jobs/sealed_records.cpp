/*
 * Builds and opens the records of libsodium's XChaCha20-Poly1305 secretstream. Sealing calls the
 * library's push on a state kept in sodium_malloc memory. Opening does not call the library's pull
 * and instead recomputes its steps. StreamStateFor gives the first record's key and nonce, and
 * AdvanceState moves that state past a record using the record's authenticator. OpenRecord checks
 * the Poly1305 tag that RecordMac builds before it decrypts anything.
 */
#include "core/jobs/sealed_records.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace qvr {

namespace sealed {

namespace {

using TLibraryState = crypto_secretstream_xchacha20poly1305_state;

class TRecordMac {
public:
    // Poly1305 takes its 32-byte one-time key from the start of key, which is ChaCha20 block 0
    // here.
    explicit TRecordMac(const std::uint8_t* key) { crypto_onetimeauth_poly1305_init(&fState, key); }
    ~TRecordMac() { sodium_memzero(&fState, sizeof fState); }
    TRecordMac(const TRecordMac&) = delete;
    TRecordMac& operator=(const TRecordMac&) = delete;

    void Update(const std::uint8_t* p, std::size_t count) { crypto_onetimeauth_poly1305_update(&fState, p, count); }
    void Final(std::uint8_t* mac) { crypto_onetimeauth_poly1305_final(&fState, mac); }

private:
    crypto_onetimeauth_poly1305_state fState{};
};

// The authenticator of a record under state s with the associated data ad:
// ChaCha20 block 0 gives the Poly1305 key, block 1 encrypts the tag byte, the
// message starts at block 2. It covers ad, zeros up to a multiple of 16,
// block 1 with the encrypted tag byte in front, the encrypted message, as
// many zeros as the message length modulo 16 (so the stream construction has
// it), and the two lengths.
void RecordMac(const TStreamState& s, std::uint8_t tagByte, const std::uint8_t* message, std::size_t messageLength,
               const std::uint8_t* ad, std::size_t adLength, std::uint8_t* mac, std::uint8_t* plainTag)
{
    static const std::uint8_t zeros[16] = {};
    alignas(64) std::uint8_t blocks[128] = {};
    // XOR over zeros with counter 0 leaves the raw keystream of blocks 0 and 1 in blocks. The tag
    // byte passed in is recovered by XOR with the first byte of block 1.
    crypto_stream_chacha20_ietf_xor_ic(blocks, blocks, sizeof blocks, s.nonce, 0, s.key);
    *plainTag = std::uint8_t(tagByte ^ blocks[64]);
    {
        TRecordMac poly(blocks);
        poly.Update(ad, adLength);
        // Pads ad up to a multiple of 16: 5 bytes of ad take 11 zeros, while 0 or 16 bytes take
        // none.
        poly.Update(zeros, (16 - adLength % 16) % 16);
        // OpenRecord passes the record's first byte. Block 1 therefore becomes that byte followed
        // by 63 keystream bytes, which is the encryption of the library's zero-filled tag block.
        blocks[64] = tagByte;
        poly.Update(blocks + 64, 64);
        poly.Update(message, messageLength);
        poly.Update(zeros, messageLength % 16);
        std::uint8_t lengths[16];
        PutLe(lengths, adLength, 8);
        // The second length counts block 1 as well. A 100-byte message takes 4 zero bytes above
        // and gives 164 here.
        PutLe(lengths + 8, 64 + messageLength, 8);
        poly.Update(lengths, sizeof lengths);
        poly.Final(mac);
    }
    sodium_memzero(blocks, sizeof blocks);
}

} // namespace

// The comma operator runs InitLibrary before sodium_malloc, because the library must be set up
// before its allocator is used.
TStreamSealer::TStreamSealer(const std::uint8_t* streamHeader, const std::uint8_t* key)
    : fState((InitLibrary(), sodium_malloc(sizeof(TLibraryState))))
{
    if (!fState)
        throw std::bad_alloc();
    // init_pull derives the state from the given header bytes and draws none itself.
    crypto_secretstream_xchacha20poly1305_init_pull(static_cast<TLibraryState*>(fState), streamHeader, key);
}

TStreamSealer::~TStreamSealer()
{
    sodium_free(fState);
}

void TStreamSealer::Push(const std::uint8_t* plain, std::size_t count, const std::uint8_t* ad, std::size_t adLength,
                         std::uint8_t tag, std::uint8_t* out)
{
    crypto_secretstream_xchacha20poly1305_push(static_cast<TLibraryState*>(fState), out, nullptr, plain, count, ad,
                                               adLength, tag);
}

void StreamStateFor(TStreamState& s, const std::uint8_t* streamHeader, const std::uint8_t* key)
{
    // The stream key comes from HChaCha20 over the header's first 16 bytes. Counter bytes 0 to 3
    // read 1 in little-endian, and bytes 4 to 11 take the header's bytes 16 to 23.
    crypto_core_hchacha20(s.key, streamHeader, key, nullptr);
    std::memset(s.nonce, 0, sizeof s.nonce);
    s.nonce[0] = 1;
    std::memcpy(s.nonce + 4, streamHeader + crypto_core_hchacha20_INPUTBYTES, 8);
}

void AdvanceState(TStreamState& s, const std::uint8_t* mac)
{
    constexpr std::size_t counterBytes = 4;
    // The first 8 bytes of the authenticator are XORed into the nonce's last 8 bytes. The counter
    // then goes up by one; a counter at its maximum wraps to zero and throws.
    for (std::size_t i = 0; i < sizeof s.nonce - counterBytes; ++i)
        s.nonce[counterBytes + i] ^= mac[i];
    sodium_increment(s.nonce, counterBytes);
    if (sodium_is_zero(s.nonce, counterBytes))
        throw TSealError(TSealFailure::Unsupported, "the file has more chunks than this program can open");
}

bool OpenRecord(const TStreamState& s, const std::uint8_t* in, std::size_t length, const std::uint8_t* ad,
                std::size_t adLength, std::uint8_t* plain, unsigned char* tag)
{
    // A record is the encrypted tag byte, the message and the 16-byte authenticator. A record
    // shorter than kSealAuthBytes has no room for these parts.
    if (length < kSealAuthBytes)
        return false;
    const std::size_t messageLength = length - kSealAuthBytes;
    const std::uint8_t* message = in + 1;
    std::uint8_t mac[crypto_onetimeauth_poly1305_BYTES];
    std::uint8_t tagByte = 0;
    RecordMac(s, in[0], message, messageLength, ad, adLength, mac, &tagByte);
    // crypto_verify_16 compares in constant time. plain is left untouched unless the tags match.
    if (crypto_verify_16(mac, message + messageLength) != 0)
        return false;
    // The message's keystream starts at counter 2, after the Poly1305 key block and the tag block.
    crypto_stream_chacha20_ietf_xor_ic(plain, message, messageLength, s.nonce, 2, s.key);
    *tag = tagByte;
    return true;
}

void OpenChunk(TChunk& c)
{
    c.authentic = OpenRecord(c.state, c.sealed, c.length, nullptr, 0, c.plain, &c.tag);
    c.plainLength = c.authentic ? c.length - kSealAuthBytes : 0;
}

} // namespace sealed

} // namespace qvr
