// Writes sealed containers straight from the format's description with the
// library's secretstream, independently of the program's own writer: for
// files the program never writes (other chunk sizes, other chunkings, odd
// times) that a reader must still judge right.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvr::test {

struct TSealedRecipe {
    std::string password = "pw";
    std::uint64_t opslimit = 1, memlimit = 8192; // the cheapest the library allows
    std::uint32_t chunkSize = 65536;
    std::int64_t mtimeSec = 0;
    std::uint32_t mtimeNsec = 0;
    std::uint64_t size = 0; // as the first record states it
    std::string name = "plain";
    long nameLengthShift = 0; // added to the stated name length (0: the true one)
    // The content records: plaintext and tag (0 message, 3 final).
    std::vector<std::pair<std::vector<std::uint8_t>, std::uint8_t>> chunks;
};

inline void PutLeBytes(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The chunks of content cut the way the format asks (every chunk full but
// the last; one empty chunk for no content).
inline void CutContent(TSealedRecipe& recipe, const std::vector<std::uint8_t>& content)
{
    recipe.size = content.size();
    recipe.chunks.clear();
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(recipe.chunkSize, content.size() - at);
        recipe.chunks.push_back({std::vector<std::uint8_t>(content.begin() + long(at), content.begin() + long(at + n)),
                               std::uint8_t(at + n == content.size() ? 3 : 0)});
        at += n;
    } while (at < content.size());
}

inline std::vector<std::uint8_t> WriteSealed(const TSealedRecipe& recipe)
{
    if (sodium_init() < 0)
        return {};
    std::vector<std::uint8_t> meta(22 + recipe.name.size());
    PutLeBytes(meta, 0, std::uint64_t(recipe.mtimeSec), 8);
    PutLeBytes(meta, 8, recipe.mtimeNsec, 4);
    PutLeBytes(meta, 12, recipe.size, 8);
    PutLeBytes(meta, 20, std::uint64_t(long(recipe.name.size()) + recipe.nameLengthShift), 2);
    std::memcpy(meta.data() + 22, recipe.name.data(), recipe.name.size());

    std::vector<std::uint8_t> file(104);
    std::memcpy(file.data(), "QVR-SEAL", 8);
    file[8] = 1;
    file[9] = 2;
    PutLeBytes(file, 10, meta.size(), 2);
    PutLeBytes(file, 12, recipe.chunkSize, 4);
    PutLeBytes(file, 16, recipe.opslimit, 8);
    PutLeBytes(file, 24, recipe.memlimit, 8);
    randombytes_buf(file.data() + 32, 16 + 24);
    std::uint8_t master[32], streamKey[32], checkKey[32];
    if (crypto_pwhash(master, 32, recipe.password.data(), recipe.password.size(), file.data() + 32, recipe.opslimit,
                      std::size_t(recipe.memlimit), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    crypto_kdf_derive_from_key(streamKey, 32, 1, "QVRSEAL1", master);
    crypto_kdf_derive_from_key(checkKey, 32, 2, "QVRSEAL1", master);
    crypto_generichash(file.data() + 72, 16, file.data(), 72, checkKey, 32);
    crypto_generichash(file.data() + 88, 16, file.data(), 88, nullptr, 0);

    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_pull(&state, file.data() + 48, streamKey);
    auto push = [&](const std::vector<std::uint8_t>& plain, std::uint8_t tag, const std::uint8_t* ad,
                    std::size_t adLength) {
        const std::size_t at = file.size();
        file.resize(at + plain.size() + 17);
        crypto_secretstream_xchacha20poly1305_push(&state, file.data() + at, nullptr, plain.data(), plain.size(), ad,
                                                   adLength, tag);
    };
    const std::vector<std::uint8_t> header(file.begin(), file.end());
    push(meta, 0, header.data(), header.size());
    for (const auto& [plain, tag] : recipe.chunks)
        push(plain, tag, nullptr, 0);
    return file;
}

} // namespace qvr::test
