// Small file fixtures shared by the core and command-line tests.
#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace qvr::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = std::uint8_t(gen());
    return b;
}

// out[i] = in[i] ^ key[i % key.size()], written out plainly: what every XOR
// lock must produce.
inline Bytes CyclicXor(const Bytes& in, const Bytes& key)
{
    Bytes out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = in[i] ^ key[i % key.size()];
    return out;
}

inline void WriteFile(const std::filesystem::path& p, const Bytes& data)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline Bytes ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A path as the Qt interfaces take it.
inline QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Names of the entries of a folder, for checking that nothing was left behind.
inline std::vector<std::string> Entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A small tmpfs mounted over a folder for the life of the object, to fill a
// disk on purpose; Mounted() is false where mounting is not allowed.
class SmallTmpfs {
public:
    SmallTmpfs(const std::filesystem::path& where, const char* size)
        : fPath(where.string())
    {
        std::filesystem::create_directories(where);
        fMounted = ::mount("tmpfs", fPath.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallTmpfs()
    {
        if (fMounted)
            ::umount(fPath.c_str());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool Mounted() const { return fMounted; }

private:
    std::string fPath;
    bool fMounted = false;
};

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = std::filesystem::temp_directory_path() / ("qvr-test-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

} // namespace qvr::test
