// The fast paths (AES and SHA instructions, vector code, many-block CBC)
// against the portable code: every cipher and hash of the catalogue runs the
// same random inputs under each selection of processor features this machine
// offers (the portable one included), and every output byte must equal the
// portable result; for the block ciphers that is a block-by-block model of
// the modes over the portable single-block transform. The whole
// test program runs a second time with QVR_PORTABLE_CRYPTO=1 (see
// tests/CMakeLists.txt), so the portable code meets the published vectors too.
#include "crypto/block_cipher.h"
#include "crypto/cpu_features.h"
#include "crypto/registry.h"
#include "tests/crypto/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qvr;
using namespace qvr::test;

namespace {

// Feature selections from everything down to the portable code, each taking
// away one more group; selections that end up enabling the same features on
// this machine are run once.
std::vector<unsigned> Selections()
{
    using namespace dcp_cpu;
    const unsigned steps[] = {
        kAll,
        kAll & ~unsigned(kAvx512),
        kAll & ~unsigned(kAvx512 | kVaes),
        kAll & ~unsigned(kAvx512 | kVaes | kAvx2),
        kAll & ~unsigned(kAvx512 | kVaes | kAvx2 | kShaNi | kAesNi),
        0u,
    };
    std::vector<unsigned> out, seen;
    for (unsigned m : steps) {
        const unsigned effective = Detected() & m;
        if (std::find(seen.begin(), seen.end(), effective) == seen.end()) {
            seen.push_back(effective);
            out.push_back(m);
        }
    }
    return out;
}

std::string Name(unsigned mask) { return "features " + std::to_string(dcp_cpu::Detected() & mask); }

// Lengths around the turning points of the block and batch code: one block,
// the 8- and 16-block steps of the interleaved paths, the 512-byte batches of
// the framework, and the 8192-byte chunk of the stream operations.
const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257,
                                511, 512, 513, 520, 1000, 1024, 4096 + 24, 8192, 8192 + 13};

struct CipherRun {
    Bytes out;
    Bytes cv; // the chaining value after the call (GetIV)
};

// Encrypts or decrypts data with a fresh, freshly keyed object in the given
// mode; in place or into a separate buffer. Two calls, cut at a block
// boundary, so the chaining value carried between calls counts as well.
CipherRun RunCipher(const TCipherEntry& entry, const Bytes& key, unsigned bits, const Bytes& iv,
                    TDCP_ciphermode mode, bool decrypt, const Bytes& data, bool inPlace)
{
    auto cipher = entry.cls.Create();
    cipher->Init(key.data(), bits, iv.empty() ? nullptr : iv.data());
    auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get());
    if (block)
        block->SetCipherMode(mode);
    const std::size_t n = block ? std::size_t(block->GetBlockSize() / 8) : 1;
    const std::size_t cut = data.size() / 2 / n * n;
    CipherRun r;
    r.out = inPlace ? data : Bytes(data.size());
    const std::uint8_t* src = inPlace ? r.out.data() : data.data();
    auto call = [&](std::size_t from, std::size_t len) {
        if (decrypt)
            cipher->Decrypt(src + from, r.out.data() + from, len);
        else
            cipher->Encrypt(src + from, r.out.data() + from, len);
    };
    call(0, cut);
    call(cut, data.size() - cut);
    if (block) {
        r.cv.resize(n);
        block->GetIV(r.cv.data());
    }
    return r;
}

// The five modes written out once more, block by block over EncryptECB and
// DecryptECB (whose bytes the vector tests pin): a model that the many-block
// code of every cipher (CBC hooks, interleaved decryption, vector paths) is
// compared with, on every feature selection including the portable one.
Bytes ModelModes(TDCP_blockcipher& c, TDCP_ciphermode mode, bool decrypt, const Bytes& data, Bytes& cv)
{
    const std::size_t n = cv.size();
    Bytes out(data.size()), k(n), x(n);
    auto e = [&](const Bytes& in, Bytes& o) { c.EncryptECB(in.data(), o.data()); };
    auto tail = [&](std::size_t at) {
        e(cv, cv);
        for (std::size_t i = at; i < data.size(); ++i)
            out[i] = data[i] ^ cv[i - at];
    };
    std::size_t at = 0;
    switch (mode) {
    case cmCBC:
        for (; at + n <= data.size(); at += n) {
            Bytes blk(data.begin() + long(at), data.begin() + long(at + n));
            if (decrypt) {
                c.DecryptECB(blk.data(), x.data());
                for (std::size_t i = 0; i < n; ++i)
                    out[at + i] = x[i] ^ cv[i];
                cv = blk;
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = blk[i] ^ cv[i];
                e(x, cv);
                std::copy(cv.begin(), cv.end(), out.begin() + long(at));
            }
        }
        if (at < data.size())
            tail(at);
        break;
    case cmCFB8bit:
        for (; at < data.size(); ++at) {
            e(cv, k);
            out[at] = data[at] ^ k[0];
            cv.erase(cv.begin());
            cv.push_back(decrypt ? data[at] : out[at]);
        }
        break;
    case cmCFBblock:
        for (; at + n <= data.size(); at += n) {
            e(cv, cv);
            for (std::size_t i = 0; i < n; ++i) {
                out[at + i] = data[at + i] ^ cv[i];
                cv[i] = decrypt ? data[at + i] : out[at + i];
            }
        }
        if (at < data.size())
            tail(at);
        break;
    case cmOFB:
        for (; at + n <= data.size(); at += n) {
            e(cv, cv);
            for (std::size_t i = 0; i < n; ++i)
                out[at + i] = data[at + i] ^ cv[i];
        }
        if (at < data.size())
            tail(at);
        break;
    case cmCTR:
        for (; at < data.size(); at += n) {
            e(cv, k);
            for (std::size_t i = n; i-- > 0;)
                if (++cv[i] != 0)
                    break;
            for (std::size_t i = 0; i < n && at + i < data.size(); ++i)
                out[at + i] = data[at + i] ^ k[i];
        }
        break;
    }
    return out;
}

TEST(FastPaths, SelectionFollowsTheSwitch)
{
    const unsigned before = dcp_cpu::SelectedFeatures();
    {
        dcp_cpu::ScopedSelection portable(0);
        EXPECT_TRUE(dcp_cpu::PortableSelected());
        EXPECT_EQ(dcp_cpu::Enabled(), 0u);
        EXPECT_FALSE(dcp_cpu::Enabled(dcp_cpu::kAesNi));
        {
            dcp_cpu::ScopedSelection all(dcp_cpu::kAll);
            EXPECT_EQ(dcp_cpu::Enabled(), dcp_cpu::Detected());
        }
        EXPECT_EQ(dcp_cpu::Enabled(), 0u);
    }
    EXPECT_EQ(dcp_cpu::SelectedFeatures(), before);

    // The environment's choice, read at first use, is what this run started with.
    const char* env = std::getenv("QVR_PORTABLE_CRYPTO");
    if (env && std::strcmp(env, "1") == 0) {
        EXPECT_EQ(dcp_cpu::Enabled(), 0u);
    }
}

TEST(FastPaths, CiphersMatchThePortableCodeInEveryMode)
{
    const auto selections = Selections();
    std::mt19937_64 gen(20261212);
    for (const TCipherEntry& entry : CipherCatalogue()) {
        const bool stream = entry.cls.GetBlockSize() < 0;
        const std::size_t n = stream ? 0 : std::size_t(entry.cls.GetBlockSize() / 8);
        const unsigned maxBits = unsigned(entry.cls.GetMaxKeySize());
        // Every key size the standard process uses for this cipher, plus a
        // 4-bit key (no whole key byte).
        std::vector<unsigned> sizes = {4};
        for (unsigned b : {128u, 160u, 192u, 256u, 384u, 512u})
            if (b <= maxBits)
                sizes.push_back(b);
        if (maxBits < 128)
            sizes.push_back(maxBits);
        const std::vector<TDCP_ciphermode> modes =
            stream ? std::vector<TDCP_ciphermode>{cmCBC}
                   : std::vector<TDCP_ciphermode>{cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR};
        for (unsigned bits : sizes) {
            const Bytes key = Random(gen, 128);
            const Bytes iv = stream ? Bytes() : Random(gen, n);
            for (TDCP_ciphermode mode : modes) {
                for (std::size_t len : kLengths) {
                    // The byte-wise CFB mode is slow on purpose; short inputs suffice.
                    if (mode == cmCFB8bit && len > 600)
                        continue;
                    const Bytes data = Random(gen, len);
                    for (bool decrypt : {false, true}) {
                        CipherRun expected;
                        {
                            dcp_cpu::ScopedSelection portable(0);
                            auto cipher = entry.cls.Create();
                            cipher->Init(key.data(), bits, iv.empty() ? nullptr : iv.data());
                            if (auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get())) {
                                expected.cv = iv;
                                expected.out = ModelModes(*block, mode, decrypt, data, expected.cv);
                            } else {
                                expected = RunCipher(entry, key, bits, iv, mode, decrypt, data, false);
                            }
                        }
                        for (unsigned mask : selections) {
                            dcp_cpu::ScopedSelection sel(mask);
                            for (bool inPlace : {false, true}) {
                                SCOPED_TRACE(std::string(entry.shortName) + " bits " + std::to_string(bits) + " mode "
                                             + std::to_string(int(mode)) + (decrypt ? " decrypt" : " encrypt")
                                             + " length " + std::to_string(len) + (inPlace ? " in place " : " ")
                                             + Name(mask));
                                const CipherRun got = RunCipher(entry, key, bits, iv, mode, decrypt, data, inPlace);
                                ASSERT_EQ(got.out, expected.out);
                                ASSERT_EQ(got.cv, expected.cv);
                            }
                        }
                    }
                }
            }
            // ECB blocks and the zero-vector start (Init without a vector).
            if (!stream) {
                const Bytes block = Random(gen, n);
                Bytes expected(2 * n), got(2 * n);
                auto ecb = [&](Bytes& out) {
                    auto cipher = entry.cls.Create();
                    auto* bc = dynamic_cast<TDCP_blockcipher*>(cipher.get());
                    cipher->Init(key.data(), bits, nullptr);
                    bc->EncryptECB(block.data(), out.data());
                    bc->DecryptECB(block.data(), out.data() + n);
                    Bytes cv(n);
                    bc->GetIV(cv.data());
                    out.insert(out.end(), cv.begin(), cv.end());
                };
                {
                    dcp_cpu::ScopedSelection portable(0);
                    ecb(expected);
                }
                for (unsigned mask : selections) {
                    dcp_cpu::ScopedSelection sel(mask);
                    got.assign(2 * n, 0);
                    ecb(got);
                    ASSERT_EQ(got, expected) << entry.shortName << " ECB, bits " << bits << ", " << Name(mask);
                }
            }
        }
    }
}

// A message fed in random pieces (the pieces decide whether the bulk path or
// the one-block buffer path compresses) gives the portable digest.
TEST(FastPaths, HashesMatchThePortableCode)
{
    const auto selections = Selections();
    std::mt19937_64 gen(1212);
    for (const THashEntry& entry : HashCatalogue()) {
        for (std::size_t len : {std::size_t(0), std::size_t(1), std::size_t(55), std::size_t(56), std::size_t(64),
                                std::size_t(111), std::size_t(112), std::size_t(117), std::size_t(118),
                                std::size_t(128), std::size_t(129), std::size_t(1000), std::size_t(8192),
                                std::size_t(65536 + 77),
                                // Whole groups of blocks with a few over: 7 and 9 blocks of 128 bytes.
                                std::size_t(7 * 128 + 3), std::size_t(9 * 128 + 5)}) {
            const Bytes message = Random(gen, len);
            std::vector<std::size_t> cuts;
            for (std::size_t at = 0; at < len;) {
                at += std::size_t(gen() % 300);
                cuts.push_back(std::min(at, len));
            }
            auto digest = [&](bool pieces) {
                auto hash = entry.cls.Create();
                Bytes d(std::size_t(hash->GetHashSize() / 8));
                hash->Init();
                std::size_t from = 0;
                if (pieces)
                    for (std::size_t to : cuts) {
                        hash->Update(message.data() + from, to - from);
                        from = to;
                    }
                hash->Update(message.data() + from, len - from);
                hash->Final(d.data());
                return d;
            };
            Bytes expected;
            {
                dcp_cpu::ScopedSelection portable(0);
                expected = digest(false);
            }
            for (unsigned mask : selections) {
                dcp_cpu::ScopedSelection sel(mask);
                for (bool pieces : {false, true})
                    ASSERT_EQ(digest(pieces), expected)
                        << entry.shortName << " length " << len << (pieces ? " in pieces, " : ", ") << Name(mask);
            }
        }
    }
}

} // namespace
