// Published test vectors for every cipher and hash, read from the data files
// under tests/data/block and tests/data/hash. A new vector needs a line in a
// data file, not new test code.
//
// Format: "# comment", "[name]" (a catalogue name: short name, algorithm text
// or display name), then "Key = hex", optional "KeyBits = n" (default: the
// key's length; reset by a new Key), optional "Iterations = n" (the block is
// encrypted n times), "In = hex" or "Text = ascii", optional "Repeat = n" (the
// input repeated n times, hashes), and "Out = hex", which completes a record.
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "tests/crypto/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace qvr;
using namespace qvr::test;

namespace {

// One record of a data file. Fields fill in line by line until an Out line completes it; keyBits
// of -1 means the key's own length in bits is used.
struct VectorRecord {
    std::string where; // file:line
    std::string name;
    std::vector<std::uint8_t> key;
    int keyBits = -1;
    std::vector<std::uint8_t> in;
    std::size_t repeat = 1;
    std::size_t iterations = 1;
    std::vector<std::uint8_t> out;
};

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF line ends parse the
// same; an all-blank line gives an empty string.
std::string Trim(const std::string& s)
{
    auto b = s.find_first_not_of(" \t\r");
    auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads every .vec file in the category's folder, sorted by path so the records and their
// file:line labels come in the same order on every run. A line without '=' or with an unknown
// field throws, naming the file and line, which fails the test that loads it.
std::vector<VectorRecord> LoadVectors(const std::string& category)
{
    std::vector<VectorRecord> records;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QVR_TEST_DATA_DIR) + "/" + category))
        if (entry.path().extension() == ".vec")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream stream(file);
        std::string line;
        int lineNo = 0;
        VectorRecord current;
        while (std::getline(stream, line)) {
            ++lineNo;
            line = Trim(line);
            if (line.empty() || line[0] == '#')
                continue;
            // A section header starts a fresh record, so nothing from the previous name carries
            // over, and fields not yet closed by an Out are dropped.
            if (line.front() == '[' && line.back() == ']') {
                current = VectorRecord{};
                current.name = line.substr(1, line.size() - 2);
                continue;
            }
            auto eq = line.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error(file.string() + ":" + std::to_string(lineNo) + ": no '='");
            std::string field = Trim(line.substr(0, eq));
            std::string value = Trim(line.substr(eq + 1));
            if (field == "Key") {
                current.key = FromHex(value);
                // A new key clears KeyBits, so a KeyBits line applies only to the key it follows.
                current.keyBits = -1;
            } else if (field == "KeyBits") {
                current.keyBits = std::stoi(value);
            } else if (field == "In") {
                current.in = FromHex(value);
            } else if (field == "Text") {
                current.in.assign(value.begin(), value.end());
            } else if (field == "Repeat") {
                current.repeat = std::stoul(value);
            } else if (field == "Iterations") {
                current.iterations = std::stoul(value);
            } else if (field == "Out") {
                // Out closes a record and stores a copy. Name, key, KeyBits and input stay for the
                // next record, so a file can list several In/Out pairs under one key; only Repeat
                // and Iterations go back to 1.
                current.out = FromHex(value);
                current.where = file.filename().string() + ":" + std::to_string(lineNo);
                records.push_back(current);
                current.repeat = 1;
                current.iterations = 1;
            } else {
                throw std::runtime_error(file.string() + ":" + std::to_string(lineNo) + ": unknown field " + field);
            }
        }
    }
    return records;
}

// Checks every cipher record and collects the short names it reaches. After that, each cipher in
// the catalogue must have been hit by at least one vector.
TEST(Vectors, Ciphers)
{
    std::set<std::string> covered;
    for (const VectorRecord& v : LoadVectors("block")) {
        SCOPED_TRACE(v.where + " [" + v.name + "]");
        const TCipherEntry* entry = FindCipher(v.name);
        ASSERT_NE(entry, nullptr) << "unknown cipher " << v.name;
        covered.insert(entry->shortName);
        auto cipher = entry->cls.Create();
        // KeyBits wins when given; otherwise the key's byte count times 8, e.g. a 16-byte key
        // gives 128.
        const unsigned bits = v.keyBits >= 0 ? unsigned(v.keyBits) : unsigned(v.key.size() * 8);
        cipher->Init(v.key.data(), bits, nullptr);
        std::vector<std::uint8_t> data = v.in;
        if (auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get())) {
            // GetBlockSize is in bits, so the input must be exactly one block: 16 bytes for a
            // 128-bit block.
            ASSERT_EQ(data.size() * 8, std::size_t(block->GetBlockSize()));
            // The block is encrypted in place Iterations times and then decrypted as many times,
            // which must bring back the original input.
            for (std::size_t i = 0; i < v.iterations; ++i)
                block->EncryptECB(data.data(), data.data());
            EXPECT_EQ(ToHex(data.data(), data.size()), ToHex(v.out.data(), v.out.size()));
            for (std::size_t i = 0; i < v.iterations; ++i)
                block->DecryptECB(data.data(), data.data());
            EXPECT_EQ(ToHex(data.data(), data.size()), ToHex(v.in.data(), v.in.size()));
        } else {
            // Other ciphers take the whole input in one call. Reset comes before Decrypt, which
            // must turn the ciphertext back into the input.
            cipher->Encrypt(data.data(), data.data(), data.size());
            EXPECT_EQ(ToHex(data.data(), data.size()), ToHex(v.out.data(), v.out.size()));
            cipher->Reset();
            cipher->Decrypt(data.data(), data.data(), data.size());
            EXPECT_EQ(ToHex(data.data(), data.size()), ToHex(v.in.data(), v.in.size()));
        }
    }
    for (const TCipherEntry& e : CipherCatalogue())
        EXPECT_TRUE(covered.count(e.shortName)) << "no vectors for " << e.shortName;
}

TEST(Vectors, Hashes)
{
    std::set<std::string> covered;
    for (const VectorRecord& v : LoadVectors("hash")) {
        SCOPED_TRACE(v.where + " [" + v.name + "]");
        const THashEntry* entry = FindHash(v.name);
        ASSERT_NE(entry, nullptr) << "unknown hash " << v.name;
        covered.insert(entry->shortName);
        auto hash = entry->cls.Create();
        std::vector<std::uint8_t> digest(std::size_t(hash->GetHashSize() / 8));
        // The digest size the class reports must match the length of Out before anything is
        // hashed.
        ASSERT_EQ(digest.size(), v.out.size());
        hash->Init();
        // The input is fed Repeat times in separate Update calls, e.g. Text = abc with Repeat = 2
        // hashes "abcabc".
        for (std::size_t i = 0; i < v.repeat; ++i)
            hash->Update(v.in.data(), v.in.size());
        hash->Final(digest.data());
        EXPECT_EQ(ToHex(digest.data(), digest.size()), ToHex(v.out.data(), v.out.size()));
    }
    for (const THashEntry& e : HashCatalogue())
        EXPECT_TRUE(covered.count(e.shortName)) << "no vectors for " << e.shortName;
}

// Each catalogue class must also pass its own SelfTest; a failure names the class by its short
// name.
TEST(Vectors, SelfTests)
{
    for (const TCipherEntry& e : CipherCatalogue())
        EXPECT_TRUE(e.cls.SelfTest()) << e.shortName;
    for (const THashEntry& e : HashCatalogue())
        EXPECT_TRUE(e.cls.SelfTest()) << e.shortName;
}

} // namespace
