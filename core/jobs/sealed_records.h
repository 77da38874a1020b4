// The sealed container's records: libsodium's XChaCha20-Poly1305
// secretstream messages. Sealing pushes them through the library's stream;
// opening recreates the stream's state per record, so that the chunks of a
// batch can be authenticated and decrypted on several threads at once.
#pragma once

#include "core/jobs/sealed_header.h"

#include <cstddef>
#include <cstdint>

namespace qvr {

namespace sealed {

// Seals records one after the other with the library's secretstream push,
// its state in locked memory wiped at the end.
class TStreamSealer {
public:
    // The stream for the header's 24 stream bytes under the stream key. The
    // library's own start draws those bytes itself; starting the state from
    // given bytes gives the same state, so tests can fix them.
    TStreamSealer(const std::uint8_t* streamHeader, const std::uint8_t* key);
    ~TStreamSealer();
    TStreamSealer(const TStreamSealer&) = delete;
    TStreamSealer& operator=(const TStreamSealer&) = delete;

    // Seals count bytes with the tag and additional data ad into out
    // (count + 17 bytes).
    void Push(const std::uint8_t* plain, std::size_t count, const std::uint8_t* ad, std::size_t adLength,
              std::uint8_t tag, std::uint8_t* out);

private:
    void* fState;
};

// Where the content stream stands before a record: the ChaCha20 key derived
// from the stream key and the header's first 16 stream bytes, and the record
// nonce: a 4-byte little-endian counter that starts at 1, then 8 bytes that
// start as the header's last 8 stream bytes and take in each record's
// authentication tag. This is the state of the library's secretstream, kept
// in the open: the state for any record follows from the previous record's
// bytes alone, so a batch's chunks can be opened independently.
struct TStreamState {
    std::uint8_t key[32];
    std::uint8_t nonce[12];
};

void StreamStateFor(TStreamState& s, const std::uint8_t* streamHeader, const std::uint8_t* key);

// The state after a record whose authentication tag begins at mac. Throws
// when the counter would wrap (after 2^32 records, 256 TiB): the library
// would change the key there, and no file of that size is accepted.
void AdvanceState(TStreamState& s, const std::uint8_t* mac);

// Opens the record at in (length bytes in all) under state s with the
// additional data ad; the message is decrypted into plain only once the
// record is authentic. False when it is not.
bool OpenRecord(const TStreamState& s, const std::uint8_t* in, std::size_t length, const std::uint8_t* ad,
                std::size_t adLength, std::uint8_t* plain, unsigned char* tag);

// One content chunk of a batch: where its sealed bytes are, the stream state
// it opens with, where its plaintext goes, and what opening it gave.
struct TChunk {
    const std::uint8_t* sealed = nullptr;
    std::size_t length = 0;
    TStreamState state;
    std::uint8_t* plain = nullptr;
    std::size_t plainLength = 0;
    unsigned char tag = 0;
    bool authentic = false;
};

void OpenChunk(TChunk& c);

} // namespace sealed

} // namespace qvr
