// Throughput of every cipher and hash of the catalogue on 8 KiB buffers (the
// chunk the stream operations hand to Encrypt/Decrypt), and of the standard
// protect and unprotect routines on a large file.
//
// Names, as bench/run reads them:
//   EncryptCBC/<cipher>, DecryptCBC/<cipher>   block ciphers (aes twice: aes-128, aes-256)
//   Encrypt/rc4                                the stream cipher
//   Update/<hash>
//   Protect/aes-256+haval, Unprotect/aes-256+haval   whole files, wall-clock
//
// Environment: QVR_BENCH_DIR (folder for the file benchmarks, default the
// system's temporary folder),
// QVR_BENCH_FILE_MIB (file size, default 256).
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace qvr;

namespace {

constexpr std::size_t kBuffer = 8192;

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint64_t seed)
{
    std::vector<std::uint8_t> v(n);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = std::uint8_t(x >> 24);
    }
    return v;
}

// Key size of the standard process with a 256-bit digest (HAVAL, SHA-256):
// min(maximum key, 256).
unsigned StandardBits(const TCipherEntry& e)
{
    return unsigned(EffectiveKeySize(e.cls.GetMaxKeySize(), 256));
}

void CipherThroughput(benchmark::State& state, const TCipherEntry* entry, unsigned keyBits, bool decrypt)
{
    auto cipher = entry->cls.Create();
    const auto key = RandomBytes(128, 1);
    const auto iv = RandomBytes(16, 2);
    cipher->Init(key.data(), keyBits, iv.data());
    auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get());
    auto buffer = RandomBytes(kBuffer, 3);
    for (auto _ : state) {
        // In place, as the stream operations call it.
        if (!block)
            cipher->Encrypt(buffer.data(), buffer.data(), kBuffer);
        else if (decrypt)
            block->DecryptCBC(buffer.data(), buffer.data(), kBuffer);
        else
            block->EncryptCBC(buffer.data(), buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBuffer));
}

void HashThroughput(benchmark::State& state, const THashEntry* entry)
{
    auto hash = entry->cls.Create();
    const auto buffer = RandomBytes(kBuffer, 4);
    hash->Init();
    for (auto _ : state) {
        hash->Update(buffer.data(), kBuffer);
        benchmark::ClobberMemory();
    }
    std::vector<std::uint8_t> digest(std::size_t(hash->GetHashSize() / 8));
    hash->Final(digest.data());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBuffer));
}

// ---------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------
std::filesystem::path BenchDir()
{
    const char* d = std::getenv("QVR_BENCH_DIR");
    return d && *d ? std::filesystem::path(d) : std::filesystem::temp_directory_path();
}

std::uint64_t FileBytes()
{
    const char* m = std::getenv("QVR_BENCH_FILE_MIB");
    const long mib = m && *m ? std::strtol(m, nullptr, 10) : 256;
    return std::uint64_t(mib > 0 ? mib : 256) << 20;
}

// The plain source, made once per size and reused by later runs.
std::string PlainFile()
{
    const std::uint64_t size = FileBytes();
    const auto path = BenchDir() / ("qvr-bench-plain-" + std::to_string(size >> 20) + "MiB.bin");
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == size && !ec)
        return path.string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto chunk = RandomBytes(std::size_t(1) << 20, 5);
    for (std::uint64_t done = 0; done < size; done += chunk.size())
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string BoxFile() { return (BenchDir() / "qvr-bench-box.qvr").string(); }
std::string BackFile() { return (BenchDir() / "qvr-bench-back.bin").string(); }

constexpr char16_t kPassword[] = u"benchmark password";

// Untimed: the target of the next run is removed and every dirty page of the
// machine written out, so each run writes a new file (as bench/run's openssl
// enc does) and none pays for an earlier run's write-back.
void FreshTarget(benchmark::State& state, const std::string& target)
{
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove(target, ec);
    ::sync();
    state.ResumeTiming();
}

bool ProtectOnce(std::string* reason)
{
    auto cipher = FindCipher("aes")->cls.Create();
    auto hash = FindHash("haval")->cls.Create();
    return qvr::StandardProtect(PlainFile(), BoxFile(), kPassword, *cipher, *hash, reason);
}

void ProtectFile(benchmark::State& state)
{
    const std::string plain = PlainFile();
    auto cipher = FindCipher("aes")->cls.Create();
    auto hash = FindHash("haval")->cls.Create();
    std::string reason;
    for (auto _ : state) {
        FreshTarget(state, BoxFile());
        if (!qvr::StandardProtect(plain, BoxFile(), kPassword, *cipher, *hash, &reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(FileBytes()));
}

void UnprotectFile(benchmark::State& state)
{
    std::string reason;
    std::error_code ec;
    if (std::filesystem::file_size(BoxFile(), ec) != FileBytes() + qvr::kSaltSize + 16 || ec) {
        if (!ProtectOnce(&reason)) {
            state.SkipWithError(reason.c_str());
            return;
        }
    }
    auto cipher = FindCipher("aes")->cls.Create();
    auto hash = FindHash("haval")->cls.Create();
    for (auto _ : state) {
        FreshTarget(state, BackFile());
        if (!qvr::StandardUnprotect(BoxFile(), BackFile(), kPassword, *cipher, *hash, &reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(FileBytes()));
}

void RegisterAll()
{
    for (const TCipherEntry& e : CipherCatalogue()) {
        const bool stream = e.cls.GetBlockSize() < 0;
        std::vector<std::pair<std::string, unsigned>> variants;
        if (std::string(e.shortName) == "aes")
            variants = {{"aes-128", 128u}, {"aes-256", 256u}};
        else
            variants = {{e.shortName, StandardBits(e)}};
        for (const auto& [name, bits] : variants) {
            if (stream) {
                benchmark::RegisterBenchmark(("Encrypt/" + name).c_str(), CipherThroughput, &e, bits, false);
                continue;
            }
            benchmark::RegisterBenchmark(("EncryptCBC/" + name).c_str(), CipherThroughput, &e, bits, false);
            benchmark::RegisterBenchmark(("DecryptCBC/" + name).c_str(), CipherThroughput, &e, bits, true);
        }
    }
    for (const THashEntry& e : HashCatalogue())
        benchmark::RegisterBenchmark((std::string("Update/") + e.shortName).c_str(), HashThroughput, &e);

    // One whole file per iteration; wall-clock time, since waiting for the
    // disk is part of the cost.
    benchmark::RegisterBenchmark("Protect/aes-256+haval", ProtectFile)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Unprotect/aes-256+haval", UnprotectFile)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(BoxFile(), ec);
    std::filesystem::remove(BackFile(), ec);
    return 0;
}
